# quavel_add_english_table(<target>)
#
# Every area keeps its English texts in resources/en/<area>.json (one JSON
# object, Spanish text → English text). They are merged at build time into
# the one table the program reads as the Qt resource ":/en.json"; a key with
# two different English texts fails the build.
function(quavel_add_english_table target)
  file(GLOB inputs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/resources/en/*.json)
  string(JOIN "|" joined ${inputs})
  set(out_dir ${PROJECT_BINARY_DIR}/generated/resources)
  set(output ${out_dir}/en.json)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir}
    COMMAND ${CMAKE_COMMAND} "-DOUTPUT=${output}" "-DINPUTS=${joined}"
            -P ${PROJECT_SOURCE_DIR}/cmake/MergeTranslations.cmake
    DEPENDS ${inputs} ${PROJECT_SOURCE_DIR}/cmake/MergeTranslations.cmake
    COMMENT "Merging the English translation table"
    VERBATIM)
  qt_add_resources(${target} quavel_english_table PREFIX "/" BASE ${out_dir} FILES ${output})
endfunction()
