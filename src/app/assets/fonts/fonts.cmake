# The faces the layouts name, made at build time from Debian's fonts-wine (Tahoma) and
# fonts-dejavu-core and fonts-dejavu-extra (DejaVu Sans renamed Verdana, its condensed bold
# renamed Tahoma Bold) by
# make_fonts.py, and carried as resources
# under qrc:/app/fonts together with their licences.
set(conference_fonts_dir ${CMAKE_CURRENT_LIST_DIR})
set(CONFERENCE_TAHOMA_DIR /usr/share/wine/fonts CACHE PATH "folder of Wine's tahoma.ttf")
set(CONFERENCE_DEJAVU_DIR /usr/share/fonts/truetype/dejavu CACHE PATH "folder of DejaVuSans.ttf")
# Debian's interpreter, which has python3-fonttools, before any other on the path.
find_program(CONFERENCE_FONT_PYTHON python3 HINTS /usr/bin NO_DEFAULT_PATH)
find_program(CONFERENCE_FONT_PYTHON python3)
execute_process(COMMAND ${CONFERENCE_FONT_PYTHON} -c "import fontTools.subset"
    RESULT_VARIABLE fonttools_missing OUTPUT_QUIET ERROR_QUIET)
if(fonttools_missing)
    message(FATAL_ERROR "${CONFERENCE_FONT_PYTHON} cannot import fontTools: run scripts/install-deps.sh")
endif()
set(font_sources ${CONFERENCE_TAHOMA_DIR}/tahoma.ttf)
foreach(face DejaVuSansCondensed-Bold DejaVuSans DejaVuSans-Bold DejaVuSans-Oblique
        DejaVuSans-BoldOblique)
    list(APPEND font_sources ${CONFERENCE_DEJAVU_DIR}/${face}.ttf)
endforeach()
conference_system_files(${font_sources} ${CONFERENCE_FONT_PYTHON})
foreach(source ${font_sources})
    if(NOT EXISTS ${source})
        message(FATAL_ERROR "${source} is missing: run scripts/install-deps.sh")
    endif()
endforeach()

set(font_out ${CMAKE_CURRENT_BINARY_DIR}/app-fonts)
set(font_files Tahoma-Regular.ttf Tahoma-Bold.ttf Verdana-Regular.ttf Verdana-Bold.ttf
    Verdana-Italic.ttf Verdana-BoldItalic.ttf)
list(TRANSFORM font_files PREPEND ${font_out}/ OUTPUT_VARIABLE font_outputs)
set(font_licences Tahoma-LICENSE.txt Verdana-LICENSE.txt)
list(TRANSFORM font_licences PREPEND ${font_out}/ OUTPUT_VARIABLE licence_outputs)
add_custom_command(
    OUTPUT ${font_outputs} ${licence_outputs}
    COMMAND ${CONFERENCE_FONT_PYTHON} ${conference_fonts_dir}/make_fonts.py
        --tahoma-dir ${CONFERENCE_TAHOMA_DIR} --dejavu-dir ${CONFERENCE_DEJAVU_DIR} --out ${font_out}
    COMMAND ${CMAKE_COMMAND} -E copy ${conference_fonts_dir}/Tahoma-LICENSE.txt
        ${conference_fonts_dir}/Verdana-LICENSE.txt ${font_out}
    DEPENDS ${conference_fonts_dir}/make_fonts.py ${conference_fonts_dir}/Tahoma-LICENSE.txt
        ${conference_fonts_dir}/Verdana-LICENSE.txt ${font_sources}
    COMMENT "Making the shipped Tahoma and Verdana faces"
    VERBATIM)
qt_add_resources(conference-core conference_fonts PREFIX "/app/fonts" BASE ${font_out}
    FILES ${font_outputs} ${licence_outputs})
