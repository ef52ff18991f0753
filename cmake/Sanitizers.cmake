# TAVRIMO_SANITIZE=address gives AddressSanitizer with UndefinedBehaviorSanitizer; =thread gives ThreadSanitizer.
if(TAVRIMO_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(TAVRIMO_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT TAVRIMO_SANITIZE STREQUAL "")
  message(FATAL_ERROR "TAVRIMO_SANITIZE must be empty, 'address' or 'thread'")
endif()

# The fuzzing configuration instruments the core for libFuzzer, with AddressSanitizer and UBSan.
if(TAVRIMO_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "TAVRIMO_FUZZ needs clang (CC=clang CXX=clang++)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
