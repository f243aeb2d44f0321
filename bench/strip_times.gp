# Each strip's CPU time against its edges, three ways of cutting the picture
# one above the other: a bar a strip, from its left edge to its right, from the
# mean (1) to the strip's median time over the runs as a share of its run's
# mean, a line from the least to the most, and the order the job array handed
# the strip out in.
#
#   gnuplot -c bench/strip_times.gp WIDTH PNG PICTURE EQUAL COST DEFAULT \
#     EQUAL_TITLE COST_TITLE DEFAULT_TITLE
#
# WIDTH: the picture's in pixels; PICTURE: what was drawn; EQUAL, COST and
# DEFAULT: the data of the three ways (X0 X1 MEDIAN LEAST MOST ORDER a line),
# each with its panel's title. The arguments are taken as strings, never read
# as commands.
width = ARG1 + 0; out = ARG2; picture = ARG3
equal = ARG4; cost = ARG5; default = ARG6
equal_title = ARG7; cost_title = ARG8; default_title = ARG9
set terminal pngcairo size 1100,900 font "sans,10"
set output out
set multiplot layout 3,1 title "Each strip's CPU time against its edges: ".picture. \
  "\n(a bar a strip, the median of the runs, a line from the least to the most; the number: the order it was handed out in)" font "sans,11"
stats equal using 4:5 nooutput prefix "E"
stats cost using 4:5 nooutput prefix "C"
stats default using 4:5 nooutput prefix "D"
low = E_min_x < C_min_x ? E_min_x : C_min_x
low = D_min_x < low ? D_min_x : low
high = E_max_y > C_max_y ? E_max_y : C_max_y
high = D_max_y > high ? D_max_y : high
set yrange [(low < 0.8 ? low : 0.8) - 0.03 : (high > 1.2 ? high : 1.2) + 0.06]
set xrange [0:width]
set ylabel "time / mean"
set grid ytics lc rgb "#dddddd"
set style fill solid 0.55 border lc rgb "#333333"
set key off
do for [way in "equal cost default"] {
  file = value(way)
  set title value(way."_title")
  if (way eq "default") { set xlabel "pixel column" } else { unset xlabel }
  plot file using (($1 + $2) / 2):(1):1:2:(1 < $3 ? 1 : $3):(1 < $3 ? $3 : 1) with boxxyerror lc rgb "#4477aa", \
       file using (($1 + $2) / 2):3:4:5 with yerrorbars pt 7 ps 0.4 lc rgb "#222222", \
       file using (($1 + $2) / 2):($5 + 0.02):(sprintf("%d", $6)) with labels font "sans,8" tc rgb "#555555", \
       1 with lines dt 2 lc rgb "#aa3333"
}
unset multiplot
