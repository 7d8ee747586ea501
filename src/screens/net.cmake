# The network screens: host, connect, lobby and the network game.
target_sources(brassy_game PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/HostScreen.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ConnectScreen.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LobbyScreen.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NetGameScreen.cpp
)
