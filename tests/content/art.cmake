# The drawn pictures and set descriptions in the built data tree.
set(ART_TEST_LIBS kestrel)
if(TARGET brassy_game)
  list(APPEND ART_TEST_LIBS brassy_game)
endif()
brassy_add_gtest(NAME ArtTest
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ArtTest.cpp
  LIBS ${ART_TEST_LIBS}
  LABELS content)
# With the game library the sets are also loaded by the game's own loader.
if(TARGET brassy_game)
  target_compile_definitions(ArtTest PRIVATE BRASSY_ART_WITH_GAME=1)
endif()
if(TARGET content)
  add_dependencies(ArtTest content)
endif()
