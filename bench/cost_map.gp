# The picture's cost as a heat map, the picture's way up: each pixel's scene
# evaluations on a colour scale from none (black) to the most (pale yellow),
# and the edges of the strips of equal cost as thin lines.
#
#   gnuplot -c bench/cost_map.gp MAP WIDTH HEIGHT MEAN MOST STRIPS EDGES PNG
#
# MAP: WIDTH x HEIGHT 32-bit floats, rows from the bottom; MEAN and MOST its
# mean and its largest; EDGES the cuts between the STRIPS strips, a pixel
# column a line. The arguments are taken as strings, never read as commands.
map = ARG1; width = ARG2 + 0; height = ARG3 + 0; mean = ARG4 + 0; most = ARG5 + 0
strips = ARG6 + 0; edges = ARG7; out = ARG8
set terminal pngcairo size 1100,680 font "sans,10"
set output out
# The colours of a scale that reads as heat and stays in order in grey.
set palette defined (0 '#000004', 1 '#1f0c48', 2 '#550f6d', 3 '#88226a', 4 '#ba3655', \
                     5 '#e35933', 6 '#f98e09', 7 '#f9cb35', 8 '#fcffa4')
set size ratio -1
set xrange [0:width]
set yrange [height:0]
set cbrange [0:most]
set cblabel "scene evaluations a pixel"
set xlabel "pixel column"
set ylabel "pixel row"
set title sprintf("The picture's cost, %dx%d: a pixel evaluates the scene %.0f times on average, %.0f at most;\n%s", \
                  width, height, mean, most, \
                  strips > 1 ? sprintf("the lines cut it into %d strips of equal cost (hollow-still --strips %d)", strips, strips) : "")
if (strips > 1) {
  plot map binary array=(width,height) format='%float32' flipy with image notitle, \
       edges using 1:(0):(0):(height) with vectors nohead lc rgb '#55ffffff' lw 1 notitle
} else {
  plot map binary array=(width,height) format='%float32' flipy with image notitle
}
