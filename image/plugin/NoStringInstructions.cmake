# cmake -DOBJDUMP=... -DOBJECTS=a.o;b.o -P NoStringInstructions.cmake
# Fails when an object compiled from C++ uses ES: a string instruction (each one
# reads or writes through ES:DI, or is lods/outs) or an ES operand. The host may
# leave anything in ES after a call, so only the assembler routines, which load
# ES themselves, may use it.
foreach(object IN LISTS OBJECTS)
  if(NOT object MATCHES "\\.cpp\\.o(bj)?$")
    continue()
  endif()
  execute_process(COMMAND ${OBJDUMP} -d -M i8086 --no-show-raw-insn ${object}
                  OUTPUT_VARIABLE listing RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "objdump could not read ${object}")
  endif()
  string(REGEX MATCHALL "[^\n]*(%es[^a-z]|\t(rep[a-z]* +)?(lods|outs)[bwl]?[ \n])[^\n]*" uses "${listing}")
  if(uses)
    list(GET uses 0 first)
    message(FATAL_ERROR "${object} uses ES, which a host call may leave with anything in it:\n${first}")
  endif()
endforeach()
