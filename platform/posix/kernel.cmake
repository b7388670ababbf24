# mm_kernel: the stand-ins for the Windows kernel services declared in
# platform/posix/kernel_posix.h (module file name, files, threads, critical
# sections, code-page conversion).
find_package(Threads REQUIRED)

add_library(mm_kernel STATIC
  "${CMAKE_CURRENT_LIST_DIR}/kernel_codepage_1252.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/kernel_codepage_iconv.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/kernel_codepage_utf16.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/kernel_codepage_utf8.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/kernel_codepages.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/kernel_file_hold.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/kernel_files.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/kernel_module.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/kernel_threads.cpp")
mm_warnings(mm_kernel)
target_link_libraries(mm_kernel PUBLIC mm_headers ${CMAKE_DL_LIBS} Threads::Threads)

# The loader stand-in: compiled into a shared library (never into mm_kernel),
# it calls that library's DllMain when the library is loaded and unloaded.
set(MM_POSIX_LOADER_SOURCE "${CMAKE_CURRENT_LIST_DIR}/module_loader.cpp" CACHE INTERNAL
    "Source that plays the Windows loader for a shared library defining DllMain")
