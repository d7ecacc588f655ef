add_library(pemberwick_warnings INTERFACE)
target_compile_options(pemberwick_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wold-style-cast -Wnon-virtual-dtor -Wshadow -Wconversion -Wno-sign-conversion)
if(PEMBERWICK_WERROR)
  target_compile_options(pemberwick_warnings INTERFACE -Werror)
endif()
