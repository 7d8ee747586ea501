# Writes the AppStream file from its template:
#   cmake -DTEMPLATE=<.xml.in> -DOUTPUT=<.xml> [-DSCREENSHOT_URL=<web folder>] -P metainfo.cmake
# The screenshots named here are the pictures installed in
# share/brassy/screenshots/. AppStream accepts only web addresses for them,
# so they are listed only when SCREENSHOT_URL names the folder they are
# published in; otherwise the file lists none rather than addresses that
# lead nowhere.
set(pictures title game hotseat)
set(captions
  "The title screen with its menu buttons"
  "A level in play: notes to collect and monsters on the hunt"
  "Setting up a hot seat game for several players")
set(BRASSY_SCREENSHOTS "")
if(SCREENSHOT_URL)
  string(REGEX REPLACE "/+$" "" base "${SCREENSHOT_URL}")
  set(BRASSY_SCREENSHOTS "  <screenshots>\n")
  foreach(picture caption IN ZIP_LISTS pictures captions)
    set(kind "")
    if(picture STREQUAL "title")
      set(kind " type=\"default\"")
    endif()
    string(APPEND BRASSY_SCREENSHOTS "    <screenshot${kind}>\n      <caption>${caption}</caption>\n"
      "      <image>${base}/${picture}.png</image>\n    </screenshot>\n")
  endforeach()
  string(APPEND BRASSY_SCREENSHOTS "  </screenshots>\n")
endif()
configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
