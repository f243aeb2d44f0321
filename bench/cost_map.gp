# The picture's cost as a heat map, the picture's way up: each pixel's scene
# evaluations on a colour scale from none (black) to the most (pale yellow),
# and the edges of the strips of equal cost as thin lines. bench/cost-map sets:
# map (width x height 32-bit floats, rows from the bottom), width, height,
# mean, most, strips, edges (the cuts between strips, a pixel column a line)
# and out (the PNG).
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
