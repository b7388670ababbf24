# With MAILMIGRATE_SANITIZE every target is built and linked with ASan and UBSan; any finding aborts.
if(MAILMIGRATE_SANITIZE)
  if(MSVC OR WIN32)
    message(FATAL_ERROR "MAILMIGRATE_SANITIZE is for GCC or Clang builds on Linux")
  endif()
  set(_mm_san -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_options(${_mm_san})
  add_link_options(${_mm_san})
endif()
