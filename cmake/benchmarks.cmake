# The benchmark programs (benchmarks/), built on demand by scripts/bench.sh.
add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/../benchmarks ${CMAKE_BINARY_DIR}/benchmarks)
