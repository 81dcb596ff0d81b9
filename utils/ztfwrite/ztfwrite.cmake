# quarn_ztf_from_description(<description.txt> <out.ztf>)
#   Makes <out.ztf> (relative: in the current binary folder) from the description (relative: in the current source
#   folder) with ztfwrite whenever the description or the writer changes. Add <out.ztf> to the DEPENDS of a target
#   (add_custom_target) so that it is made. Include this file from any CMakeLists.txt that needs it.
include_guard(GLOBAL)

function(quarn_ztf_from_description desc out)
  get_filename_component(desc_abs "${desc}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  get_filename_component(out_abs "${out}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
  get_filename_component(out_dir "${out_abs}" DIRECTORY)
  add_custom_command(OUTPUT "${out_abs}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${out_dir}"
    COMMAND ztfwrite "${desc_abs}" "${out_abs}"
    DEPENDS "${desc_abs}" ztfwrite ati_compress_wrapper
    COMMENT "Making old texture ${out}"
    VERBATIM)
endfunction()
