# The playfield and the rules: levels, units, player, enemies, items. They are
# their own library so their suites build without the screens around them; the
# game library takes them in.
add_library(brassy_rules STATIC
  ${CMAKE_CURRENT_LIST_DIR}/Level.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LevelEdit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Rules.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Unit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Player.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Enemy.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Items.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PlayerKeys.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Random.cpp)
brassy_layer(brassy_rules game)
target_link_libraries(brassy_rules PUBLIC kestrel_util kestrel_input)
target_link_libraries(brassy_game PUBLIC brassy_rules)
