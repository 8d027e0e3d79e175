# The installed package builds a game: the engine is installed into an empty prefix, the game
# in examples/cpp is configured and built against that prefix alone, and run for a few frames
# on a display of its own. Called by CTest with BUILD (the engine's build tree), SOURCE (the
# source tree) and WORK (a scratch folder, emptied first).
function(step what)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${WORK} RESULT_VARIABLE status OUTPUT_VARIABLE out
                  ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed (${status}):\n${out}\n${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
step("installing" ${CMAKE_COMMAND} --install ${BUILD} --prefix ${WORK}/prefix)
foreach(file lib/libqen.a lib/libtulve.a lib/cmake/qen/qenConfig.cmake include/qen/src/engine/game.h
             include/qen/objectdb/tulve.h)
  if(NOT EXISTS ${WORK}/prefix/${file})
    message(FATAL_ERROR "the install holds no ${file}")
  endif()
endforeach()
step("configuring the game" ${CMAKE_COMMAND} -S ${SOURCE}/examples/cpp -B ${WORK}/game
     -DCMAKE_PREFIX_PATH=${WORK}/prefix -DCMAKE_BUILD_TYPE=Release)
step("building the game" ${CMAKE_COMMAND} --build ${WORK}/game -j2)
# Its own virtual display: the game moves the pointer of the display it runs on.
step("running the game" env -u DISPLAY ALSOFT_DRIVERS=null ${SOURCE}/tools/with-display.sh ${WORK}/game/mygame
     --frames 5)
if(NOT err MATCHES "mygame: ran 5 frames\n")
  message(FATAL_ERROR "the game printed:\n${out}\n${err}")
endif()
# The engine writes no log file unless asked; what goes wrong is reported on standard error.
if(err MATCHES "error:|@err")
  message(FATAL_ERROR "the game reported an error:\n${err}")
endif()
