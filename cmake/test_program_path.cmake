# SPDX-License-Identifier: MIT
# tessavo_test_program_path(VARIABLE TARGET): the path by which a test starts the program TARGET.
# Natively that is the program itself. In a cross build the test runs under the emulator, which runs
# only the one program it was given: a program the test starts must be a host's, so it is a launcher
# script that runs TARGET under the same emulator.
function(tessavo_test_program_path variable target)
  if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
    set(${variable} "$<TARGET_FILE:${target}>" PARENT_SCOPE)
    return()
  endif()
  list(JOIN CMAKE_CROSSCOMPILING_EMULATOR "\" \"" emulator)
  set(launcher ${CMAKE_BINARY_DIR}/test-launchers/${target})
  file(GENERATE OUTPUT ${launcher}
       CONTENT "#!/bin/sh\nexec \"${emulator}\" \"$<TARGET_FILE:${target}>\" \"$@\"\n"
       FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set(${variable} "${launcher}" PARENT_SCOPE)
endfunction()
