# The game's network protocol: server and client of a network game on top of
# the lounge, and the blocks they exchange.
target_sources(brassy_game PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/BrassyProtocol.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BrassyServer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BrassyClient.cpp
)
