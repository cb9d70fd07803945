# quavel_add_english_table(<target>)
#
# Every area keeps its English texts in resources/en/<area>.json (one JSON
# object, Spanish text → English text). They are merged at build time into
# the one table the program reads as the Qt resource ":/en.json"; a key with
# two different English texts fails the build. Each target it is called
# for takes the one merged table.
function(quavel_add_english_table target)
  file(GLOB inputs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/resources/en/*.json)
  string(JOIN "|" joined ${inputs})
  set(out_dir ${PROJECT_BINARY_DIR}/generated/resources)
  set(output ${out_dir}/en.json)
  get_property(merged GLOBAL PROPERTY quavel_english_table_merged)
  if(NOT merged)
    set_property(GLOBAL PROPERTY quavel_english_table_merged ON)
    add_custom_command(
      OUTPUT ${output}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir}
      COMMAND ${CMAKE_COMMAND} "-DOUTPUT=${output}" "-DINPUTS=${joined}"
              -P ${PROJECT_SOURCE_DIR}/cmake/MergeTranslations.cmake
      DEPENDS ${inputs} ${PROJECT_SOURCE_DIR}/cmake/MergeTranslations.cmake
      COMMENT "Merging the English translation table"
      VERBATIM)
  endif()
  qt_add_resources(${target} quavel_english_table PREFIX "/" BASE ${out_dir} FILES ${output})
endfunction()
