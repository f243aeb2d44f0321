# Makes the page: one HTML file with its style, its scripts, the program text
# and the host's tiles inside it, so that it opens offline with nothing to
# fetch.
#
#   cmake -DTEMPLATE=page.html -DSTYLE=page.css -DSCRIPTS=a.js;b.js
#         -DPROGRAM=hollow.frag -DTILES=tile_grid.json -DOUTPUT=hollow.html
#         -P make_page.cmake
#
# Each script becomes a module script of its own, in the order given.
cmake_minimum_required(VERSION 3.20)

foreach(input TEMPLATE STYLE SCRIPTS PROGRAM TILES OUTPUT)
  if(NOT DEFINED ${input})
    message(FATAL_ERROR "make_page.cmake needs -D${input}=...")
  endif()
endforeach()

file(READ "${TEMPLATE}" page)
file(READ "${STYLE}" style)
file(READ "${PROGRAM}" program)
file(READ "${TILES}" tiles)

# A script goes into the page as it is, so nothing in it may end its element
# early or open a comment the HTML parser would see.
set(scripts "")
foreach(file IN LISTS SCRIPTS)
  file(READ "${file}" text)
  string(TOLOWER "${text}" lower)
  foreach(ending "</script" "<!--")
    string(FIND "${lower}" "${ending}" at)
    if(NOT at EQUAL -1)
      message(FATAL_ERROR "${file} holds '${ending}', which would end its script element early; write it as '\\x3c${ending}' in a string")
    endif()
  endforeach()
  string(APPEND scripts "<script type=\"module\">\n${text}</script>\n")
endforeach()

# The tiles: an array of [x0, y0, x1, y1] rectangles in device coordinates,
# as tile_grid writes them.
string(STRIP "${tiles}" tiles)
set(number "-?[0-9][0-9.e+-]*")
set(rectangle "\\[${number},${number},${number},${number}\\]")
if(NOT tiles MATCHES "^\\[${rectangle}(,${rectangle})*\\]$")
  message(FATAL_ERROR "${TILES} is not a list of tiles: it must be a JSON array of [x0,y0,x1,y1] rectangles, as tile_grid writes it")
endif()

# The text goes into a JavaScript string between double quotes. It is GLSL:
# printable ASCII and line ends only, which is checked, so escaping the
# backslash, the quote and the line end makes the string exact, and writing
# every < as \x3c keeps the HTML parser from ever seeing </script> or <!--.
string(REGEX MATCH "[^\n -~]" unexpected "${program}")
if(NOT unexpected STREQUAL "")
  message(FATAL_ERROR "${PROGRAM} holds a character other than printable ASCII and line ends; the page cannot embed it as it is")
endif()
string(REPLACE "\\" "\\\\" program "${program}")
string(REPLACE "\"" "\\\"" program "${program}")
string(REPLACE "\n" "\\n" program "${program}")
string(REPLACE "<" "\\x3c" program "${program}")

# Each place in the template is filled once; the program text last, so that
# nothing in it is taken for a place.
foreach(place STYLE SCRIPTS TILES PROGRAM)
  string(FIND "${page}" "@HOLLOW_${place}@" first)
  string(FIND "${page}" "@HOLLOW_${place}@" last REVERSE)
  if(first EQUAL -1 OR NOT first EQUAL last)
    message(FATAL_ERROR "${TEMPLATE} must hold @HOLLOW_${place}@ exactly once")
  endif()
endforeach()
string(REPLACE "@HOLLOW_STYLE@" "${style}" page "${page}")
string(REPLACE "@HOLLOW_SCRIPTS@" "${scripts}" page "${page}")
string(REPLACE "@HOLLOW_TILES@" "${tiles}" page "${page}")
string(REPLACE "@HOLLOW_PROGRAM@" "${program}" page "${page}")

# Written beside the target and renamed into place, so that a failed build
# never leaves half a page.
file(WRITE "${OUTPUT}.partial" "${page}")
file(RENAME "${OUTPUT}.partial" "${OUTPUT}")
