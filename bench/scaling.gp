# Seconds against messages, log-log, one panel per medium. Called by bench/report with
#   data: tab-separated rows "medium messages convert write_floor read_floor floors peer peer_rowwise"
#   out:  the PNG to write
set terminal pngcairo size 1200,500 font ",10"
set output out
set datafile separator "\t"
set logscale xy
set xrange [700:150000]
set grid
set key top left
set xlabel "messages"
set ylabel "seconds"
set format x "%.0s%c"
set multiplot layout 1,2
do for [medium in "disk tmpfs"] {
  set title medium
  rows = sprintf("< grep '^%s\t' '%s'", medium, data)
  plot rows using 2:3 with linespoints lw 2 pt 7 title "convert", \
       rows using 2:6 with linespoints lw 2 pt 5 dt 2 title "write floor + read floor", \
       rows using 2:4 with linespoints pt 4 title "write floor", \
       rows using 2:5 with linespoints pt 6 title "read floor", \
       rows using 2:7 with linespoints pt 8 title "peer (mdb-export | sqlite3)", \
       rows using 2:8 with linespoints pt 10 title "peer, one row per INSERT"
}
unset multiplot
