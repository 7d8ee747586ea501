# Suites of the playfield and the rules (levels, units, player, enemies, items).
brassy_add_gtest(NAME game_rules_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/LevelTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LevelEditTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/UnitTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/UnitEventTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PlayerTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PlayerKeysTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/EnemyTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ItemTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RulesTest.cpp
  LIBS brassy_rules)
target_include_directories(game_rules_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR})

# The binding to the running game links the whole game library.
brassy_add_gtest(NAME game_level_host_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/LevelHostGameTest.cpp
  LIBS brassy_game)
