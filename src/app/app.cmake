# The game application, the screen stack, the shared data and the first screens.
target_sources(brassy_game PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/DedicatedServer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GameApp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GameContext.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GameData.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GameSet.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GameState.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LevelPacks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SplashState.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ReplayFolder.cpp
  # The binding of the rules to the running game needs the shared game data.
  ${CMAKE_CURRENT_LIST_DIR}/GameLevelHost.cpp
)
