# Suites of the configuration file and the high-score table.
brassy_add_gtest(NAME game_data_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/ScoreTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ConfigTest.cpp
  LIBS brassy_data)
# Shares the scratch-directory helper of the utility suites.
target_include_directories(game_data_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests)
