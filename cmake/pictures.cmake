# The window's pictures, rendered once at build time from the SVG files by
# rsvg-convert (librsvg2-bin) into the bitmaps both front ends draw: each at
# 1x, 1.5x and 2x its own size, the icon's sizes, the .ico and a resource
# script for the Win32 front end (cmake/render-pictures.py).
set(BROLO_PICTURE_NAMES logo cut cut_pressed join join_pressed credits)
set(BROLO_ICON_SIDES 16 24 32 48 256)

# Defines the rendering into `folder`; sets BROLO_PICTURES (every file made)
# and BROLO_PICTURES_RC (the resource script) in the caller's scope.
function(brolo_render_pictures folder)
  find_program(BROLO_RSVG NAMES rsvg-convert REQUIRED)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set(sources ${PROJECT_SOURCE_DIR}/resources/brolo.svg)
  set(outputs ${folder}/pictures.rc ${folder}/brolo.ico)
  foreach(name ${BROLO_PICTURE_NAMES})
    list(APPEND sources ${PROJECT_SOURCE_DIR}/resources/${name}.svg)
    foreach(percent 100 150 200)
      list(APPEND outputs ${folder}/${name}@${percent}.png)
    endforeach()
  endforeach()
  foreach(side ${BROLO_ICON_SIDES})
    list(APPEND outputs ${folder}/icon-${side}.png)
  endforeach()
  add_custom_command(
    OUTPUT ${outputs}
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/cmake/render-pictures.py ${PROJECT_SOURCE_DIR}/resources
            ${folder} ${BROLO_PICTURE_NAMES}
    DEPENDS ${PROJECT_SOURCE_DIR}/cmake/render-pictures.py ${sources}
    COMMENT "Rendering the window's pictures"
    VERBATIM)
  set(BROLO_PICTURES ${outputs} PARENT_SCOPE)
  set(BROLO_PICTURES_RC ${folder}/pictures.rc PARENT_SCOPE)
endfunction()
