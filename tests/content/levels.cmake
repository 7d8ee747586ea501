# The levels in the built data tree, loaded and played by the game's CLevel.
if(TARGET brassy_rules)
  brassy_add_gtest(NAME LevelTest
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/LevelTest.cpp ${CMAKE_CURRENT_SOURCE_DIR}/LevelTestPlay.cpp
    LIBS brassy_rules
    LABELS content)
  if(TARGET content)
    add_dependencies(LevelTest content)
  endif()
endif()
