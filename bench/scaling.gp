# Seconds against messages, log-log, one panel per medium. Called by bench/report with
#   data:  tab-separated rows "medium messages convert write_floor read_floor floors peer
#          peer_rowwise write_floor_grouped write_floor_once grouped_floors ceiling seq_read
#          write_fsync insert_select" (NaN where a figure was not measured)
#   media: the media to draw, separated by spaces
#   out:   the PNG to write
panels = words(media)
set terminal pngcairo size (600 * panels),560 font ",10"
set output out
set datafile separator "\t"
set datafile missing "NaN"
set logscale xy
set xrange [700:1500000]
set grid
set key bottom right font ",8"
set xlabel "messages"
set ylabel "seconds"
set format x "%.0s%c"
set multiplot layout 1,panels
do for [medium in media] {
  set title (medium eq "slow" ? "slow disk (fsync + 8 ms)" : \
             medium eq "disk-small" ? "disk, small messages" : \
             medium eq "tmpfs-small" ? "tmpfs, small messages" : medium)
  rows = sprintf("< grep '^%s\t' '%s'", medium, data)
  plot rows using 2:3 with linespoints lw 2 pt 7 title "convert", \
       rows using 2:11 with linespoints lw 2 pt 5 dt 2 title "grouped floor + read floor", \
       rows using 2:12 with linespoints lw 1 pt 13 dt 3 title "one-transaction ceiling + read floor", \
       rows using 2:6 with linespoints pt 5 dt 4 title "write floor (per message) + read floor", \
       rows using 2:4 with linespoints pt 4 title "write floor (per message)", \
       rows using 2:9 with linespoints pt 12 title "grouped floor", \
       rows using 2:10 with linespoints pt 14 title "one-transaction ceiling", \
       rows using 2:15 with linespoints pt 3 dt 3 title "INSERT ... SELECT", \
       rows using 2:5 with linespoints pt 6 title "read floor", \
       rows using 2:13 with linespoints pt 1 dt 5 title "sequential read (dd)", \
       rows using 2:14 with linespoints pt 2 dt 5 title "write+fsync of mail.004's size (dd)", \
       rows using 2:7 with linespoints pt 8 title "peer (mdb-export | sqlite3)", \
       rows using 2:8 with linespoints pt 10 title "peer, one row per INSERT"
}
unset multiplot
