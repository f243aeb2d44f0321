# Makes the page: one HTML file with its style, its scripts and the program
# text inside it, so that it opens offline with nothing to fetch.
#
#   cmake -DTEMPLATE=page.html -DSTYLE=page.css -DSCRIPTS=a.js;b.js
#         -DPROGRAM=hollow.frag -DOUTPUT=hollow.html -P make_page.cmake
cmake_minimum_required(VERSION 3.20)

foreach(input TEMPLATE STYLE SCRIPTS PROGRAM OUTPUT)
  if(NOT DEFINED ${input})
    message(FATAL_ERROR "make_page.cmake needs -D${input}=...")
  endif()
endforeach()

file(READ "${TEMPLATE}" page)
file(READ "${STYLE}" style)
set(script "")
foreach(file IN LISTS SCRIPTS)
  file(READ "${file}" text)
  string(APPEND script "${text}")
endforeach()
file(READ "${PROGRAM}" program)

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
foreach(place STYLE SCRIPT PROGRAM)
  string(FIND "${page}" "@HOLLOW_${place}@" first)
  string(FIND "${page}" "@HOLLOW_${place}@" last REVERSE)
  if(first EQUAL -1 OR NOT first EQUAL last)
    message(FATAL_ERROR "${TEMPLATE} must hold @HOLLOW_${place}@ exactly once")
  endif()
endforeach()
string(REPLACE "@HOLLOW_STYLE@" "${style}" page "${page}")
string(REPLACE "@HOLLOW_SCRIPT@" "${script}" page "${page}")
string(REPLACE "@HOLLOW_PROGRAM@" "${program}" page "${page}")

# Written beside the target and renamed into place, so that a failed build
# never leaves half a page.
file(WRITE "${OUTPUT}.partial" "${page}")
file(RENAME "${OUTPUT}.partial" "${OUTPUT}")
