# What `cmake --install` puts where, the full code list in the build tree, and
# the Debian package (scripts/package runs CPack on this).
#
#   bin/                       the programs
#   lib/<arch>/icd-extract/    the engine library and its OCR module, for
#                              these programs only (found through RPATH)
#   share/icd-extract/         the full code list and where it came from
#   share/applications, share/metainfo, share/icons, share/man, share/doc
#   share/doc/icd-extract/examples/records   example records to try it on
include(GNUInstallDirs)

# Under the architecture's folder where there is one, as Debian keeps private
# libraries (and so that the package calls no ldconfig for them).
if(CMAKE_LIBRARY_ARCHITECTURE)
  set(ICD_PRIVATE_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE}/icd-extract)
else()
  set(ICD_PRIVATE_LIBDIR lib/icd-extract)
endif()
set(ICD_DATADIR ${CMAKE_INSTALL_DATADIR}/icd-extract)
set(ICD_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/icd-extract)
set(ICD_PROGRAMS icd_extract icd_extract_convert_codes)
if(ICD_BUILD_GUI)
  list(APPEND ICD_PROGRAMS icd_extract_gui)
endif()
set(PACKAGING ${CMAKE_SOURCE_DIR}/packaging)
set(SHARE_OUT ${CMAKE_BINARY_DIR}/share/icd-extract)

# A data file kept outside the project (public CDC data), copied where the
# programs in build/bin look for an installation's data (../share/icd-extract),
# so the build folder runs as an installation does, and installed from there.
# Returns in `found` whether the file was there.
function(icd_data_file source name target what found)
  if(NOT EXISTS "${source}")
    set(${found} FALSE PARENT_SCOPE)
    return()
  endif()
  add_custom_command(
    OUTPUT ${SHARE_OUT}/${name}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${SHARE_OUT}
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${SHARE_OUT}/${name}.part
    COMMAND ${CMAKE_COMMAND} -E rename ${SHARE_OUT}/${name}.part ${SHARE_OUT}/${name}
    DEPENDS ${source}
    COMMENT "Copying ${what}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${SHARE_OUT}/${name})
  install(FILES ${SHARE_OUT}/${name} DESTINATION ${ICD_DATADIR})
  set(${found} TRUE PARENT_SCOPE)
endfunction()

# The full code list: by default ../shared/data/icd10_data.tsv beside the
# source tree. Without it everything builds, tests that want it skip, and the
# package cannot be made (scripts/package says how to make the list).
set(ICD_CODE_LIST "${CMAKE_SOURCE_DIR}/../shared/data/icd10_data.tsv" CACHE FILEPATH
    "the full ICD-10-CM code list (icd10_data.tsv) to install")
icd_data_file("${ICD_CODE_LIST}" icd10_data.tsv full_code_list "the full ICD-10-CM code list" HAVE_CODE_LIST)
if(NOT HAVE_CODE_LIST)
  message(STATUS "No full code list at ${ICD_CODE_LIST}: the package cannot be built (see scripts/package)")
endif()
# The ICD-9-CM titles, optional: they name ICD-9-CM codes a record gives
# without words (a VA problem list in clinical XML).
set(ICD_ICD9_LIST "${CMAKE_SOURCE_DIR}/../shared/data/icd9cm_codes.tsv" CACHE FILEPATH
    "the ICD-9-CM code titles (icd9cm_codes.tsv) to install, if any")
icd_data_file("${ICD_ICD9_LIST}" icd9cm_codes.tsv icd9_code_list "the ICD-9-CM code titles" HAVE_ICD9_LIST)
configure_file(${CMAKE_SOURCE_DIR}/data/icd10_data.source.txt ${SHARE_OUT}/icd10_data.source.txt COPYONLY)

# The research cross-reference (dc_reference.json, icd9_gem_reference.json
# and their manifests), built by icd_build_references from public tables kept
# outside the project: VA's condition and DC tables, the ICD-10-CM tabular
# list and the ICD-9-CM GEM (by default in ../shared/data), with the code
# list and the reviewed table data/dc_verified.tsv. Without them the program
# runs as before, with no cross-reference.
set(ICD_REFERENCE_SOURCES "${CMAKE_SOURCE_DIR}/../shared/data" CACHE PATH
    "the folder holding va_conditions/, icd10cm/ and icd9_gem/ for the research cross-reference")
set(REF_VA ${ICD_REFERENCE_SOURCES}/va_conditions)
set(REF_INPUTS ${REF_VA}/cc_taxonomy_master_v0.3.csv ${REF_VA}/dc_lookup_v0.5.csv
    ${ICD_REFERENCE_SOURCES}/icd10cm/icd10cm_tabular_2021.xml.gz ${ICD_REFERENCE_SOURCES}/icd9_gem/2018_I9gem.txt)
set(HAVE_REFERENCE_SOURCES ${HAVE_CODE_LIST})
foreach(input ${REF_INPUTS})
  if(NOT EXISTS "${input}")
    set(HAVE_REFERENCE_SOURCES FALSE)
  endif()
endforeach()
if(HAVE_REFERENCE_SOURCES)
  set(REF_OUTPUTS ${SHARE_OUT}/dc_reference.json ${SHARE_OUT}/dc_reference.manifest.json
      ${SHARE_OUT}/icd9_gem_reference.json ${SHARE_OUT}/icd9_gem_reference.manifest.json)
  add_custom_command(
    OUTPUT ${REF_OUTPUTS}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${SHARE_OUT}
    COMMAND icd_build_references --code-list ${ICD_CODE_LIST}
            --tabular ${ICD_REFERENCE_SOURCES}/icd10cm/icd10cm_tabular_2021.xml.gz --va-conditions ${REF_VA}
            --reviewed ${CMAKE_SOURCE_DIR}/data/dc_verified.tsv --gem ${ICD_REFERENCE_SOURCES}/icd9_gem/2018_I9gem.txt
            --out-dir ${SHARE_OUT}
    DEPENDS icd_build_references ${REF_INPUTS} ${ICD_CODE_LIST} ${CMAKE_SOURCE_DIR}/data/dc_verified.tsv
    COMMENT "Building the research cross-reference files"
    VERBATIM)
  add_custom_target(reference_files ALL DEPENDS ${REF_OUTPUTS})
  install(FILES ${REF_OUTPUTS} DESTINATION ${ICD_DATADIR})
else()
  message(STATUS "No sources for the research cross-reference at ${ICD_REFERENCE_SOURCES} (or no code list): "
                 "dc_reference.json and icd9_gem_reference.json are not built, and the program runs without them")
endif()

set_target_properties(${ICD_PROGRAMS} PROPERTIES INSTALL_RPATH "$ORIGIN/../${ICD_PRIVATE_LIBDIR}")
install(TARGETS ${ICD_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS icd_engine icd_ocr LIBRARY DESTINATION ${ICD_PRIVATE_LIBDIR})
install(FILES ${SHARE_OUT}/icd10_data.source.txt DESTINATION ${ICD_DATADIR})
# The program's source, for the AGPL's offer (scripts/package makes it).
install(FILES ${SHARE_OUT}/source.tar.gz DESTINATION ${ICD_DATADIR} OPTIONAL)

# Manual pages: the two command-line programs' from their --help, the
# window's written by hand; compressed, as Debian wants them.
find_program(HELP2MAN help2man)
find_program(GZIP gzip REQUIRED)
set(MAN_OUT ${CMAKE_BINARY_DIR}/man)
set(MAN_PAGES)
function(icd_man_from_help program name)
  if(NOT HELP2MAN)
    message(WARNING "help2man not found: no manual page for ${program}")
    return()
  endif()
  add_custom_command(
    OUTPUT ${MAN_OUT}/${program}.1.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${MAN_OUT}
    # The version given here: the program's own --version names the code list
    # it finds, which in the build folder is a path inside the build.
    COMMAND ${HELP2MAN} --no-info --no-discard-stderr --name=${name} --section=1
            --version-string=${PROJECT_VERSION}
            --include=${PACKAGING}/${program}.h2m --output=${MAN_OUT}/${program}.1 $<TARGET_FILE:${program}>
    COMMAND ${GZIP} -9nf ${MAN_OUT}/${program}.1
    DEPENDS ${program} ${PACKAGING}/${program}.h2m
    COMMENT "Manual page of ${program}"
    VERBATIM)
  set(MAN_PAGES ${MAN_PAGES} ${MAN_OUT}/${program}.1.gz PARENT_SCOPE)
endfunction()
icd_man_from_help(icd_extract "list the ICD-10 diagnosis codes in medical records")
icd_man_from_help(icd_extract_convert_codes "make the ICD-10-CM code list from a CDC release")
if(ICD_BUILD_GUI)
  add_custom_command(
    OUTPUT ${MAN_OUT}/icd_extract_gui.1.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${MAN_OUT}
    COMMAND sh -c "gzip -9nc \"$0\" > \"$1\"" ${PACKAGING}/icd_extract_gui.1 ${MAN_OUT}/icd_extract_gui.1.gz
    DEPENDS ${PACKAGING}/icd_extract_gui.1
    VERBATIM)
  list(APPEND MAN_PAGES ${MAN_OUT}/icd_extract_gui.1.gz)
endif()
add_custom_target(manual_pages ALL DEPENDS ${MAN_PAGES})
install(FILES ${MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The menu entry, its icon and the software-centre description.
if(ICD_BUILD_GUI)
  install(FILES ${PACKAGING}/com.kestrovan.icd_extract.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${PACKAGING}/com.kestrovan.icd_extract.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  install(FILES ${PACKAGING}/icd-extract.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  install(FILES ${CMAKE_SOURCE_DIR}/resources/appicon.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/64x64/apps
          RENAME icd-extract.png)
endif()

# Licence and history, in Debian's form.
file(READ ${CMAKE_SOURCE_DIR}/LICENSE LICENSE_TEXT)
string(REGEX REPLACE "\n$" "" LICENSE_TEXT "${LICENSE_TEXT}")
string(REGEX REPLACE "\n\n" "\n.\n" LICENSE_TEXT "${LICENSE_TEXT}")
string(REGEX REPLACE "\n\n" "\n.\n" LICENSE_TEXT "${LICENSE_TEXT}")
string(REPLACE "\n" "\n " LICENSE_TEXT " ${LICENSE_TEXT}")
configure_file(${PACKAGING}/copyright.in ${CMAKE_BINARY_DIR}/doc/copyright @ONLY)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/doc/changelog.gz
  COMMAND sh -c "gzip -9nc \"$0\" > \"$1\"" ${PACKAGING}/changelog ${CMAKE_BINARY_DIR}/doc/changelog.gz
  DEPENDS ${PACKAGING}/changelog
  VERBATIM)
add_custom_target(package_docs ALL DEPENDS ${CMAKE_BINARY_DIR}/doc/changelog.gz)
install(FILES ${CMAKE_BINARY_DIR}/doc/copyright ${CMAKE_BINARY_DIR}/doc/changelog.gz DESTINATION ${ICD_DOCDIR})
# Example records to try the program on, with the small code list that knows their codes.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/examples/records DESTINATION ${ICD_DOCDIR}/examples)

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME icd-extract)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Kestrovan <packages@kestrovan.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "list the ICD-10 diagnosis codes in your own medical records")
# The summary above is its first line; CPack indents these.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Reads medical records - one file, or a folder with all its subfolders: PDF
(scanned pages are read by OCR), Word .docx, text, HTML and HL7 CDA/CCD
clinical XML - and writes a plain-text report of every ICD-10-CM code the
official code list confirms, every diagnosis named without a code, and every
code labelled ICD-9-CM or SNOMED CT, with the file, page or line and the
nearest date. Nothing is sent anywhere.

The package holds the command-line program, the window, and the full
ICD-10-CM code list.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://kestrovan.com/)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window needs Qt's platform plugins, which libqt6gui6 only recommends.
if(ICD_BUILD_GUI)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "tesseract-ocr-eng, qt6-qpa-plugins")
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "tesseract-ocr-eng")
endif()
# Earlier versions run as root could leave their records beside the program;
# removing the package takes them too.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PACKAGING}/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
