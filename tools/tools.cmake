# The generator of core/scaled_erfc_table.h, from MPFR high-precision values
# of the scaled erfc; built on request only:
#   cmake --build <dir> --target qel_scaled_erfc_table
#   <dir>/qel_scaled_erfc_table > core/scaled_erfc_table.h
find_path(MPFR_INCLUDE_DIR mpfr.h REQUIRED)
find_library(MPFR_LIBRARY mpfr REQUIRED)
find_library(GMP_LIBRARY gmp REQUIRED)
add_executable(qel_scaled_erfc_table EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/tools/scaled_erfc_table.cpp)
target_include_directories(qel_scaled_erfc_table PRIVATE ${MPFR_INCLUDE_DIR} ${CMAKE_SOURCE_DIR}/tests/numerics)
target_link_libraries(qel_scaled_erfc_table PRIVATE ${MPFR_LIBRARY} ${GMP_LIBRARY})
