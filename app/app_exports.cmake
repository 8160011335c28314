# Writes the version script of app.so (OUT): its entry point and every name
# that the modules beside it (MODULES) hold in their dynamic symbol tables,
# defined or not. Names app.so does not define are ignored by the linker.
# Run as a script, which sets no policies: empty list elements count.
cmake_policy(SET CMP0007 NEW)
execute_process(COMMAND "${NM}" -D --format=just-symbols ${MODULES}
  OUTPUT_VARIABLE names RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "nm failed on ${MODULES}")
endif()
string(REGEX REPLACE "@[^\n]*" "" names "${names}")
string(REGEX REPLACE "[^\n]*:\n" "" names "${names}")
string(REPLACE "\n" ";" names "${names}")
list(REMOVE_ITEM names "")
list(REMOVE_DUPLICATES names)
list(SORT names)
list(JOIN names ";\n    " listed)
file(WRITE "${OUT}.tmp" "{\n  global:\n    kx_app_create_view;\n    ${listed};\n  local: *;\n};\n")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
