# Suites of the game application, the screen stack and the splash screen.
brassy_add_gtest(NAME game_app_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/AppDataTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/AppSetTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/AppStateTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LevelPacksTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SplashTest.cpp
  LIBS brassy_game)
# The level packs' suite shares the scratch-directory helper of the utility suites.
target_include_directories(game_app_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests)
