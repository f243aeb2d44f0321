#!/bin/bash
# hollow-cluster-poster --resume against stand-ins for Slurm's clients.
#
#   resume_test.sh CASE
#   environment: CLUSTER_POSTER, HOLLOW_STILL, HOLLOW_STITCH, TEST_TMP
#
# Cases:
#   resume_parts   the strips submitted again are those whose parts are
#                  missing, not whole, or of another picture or strip; the
#                  claims of the workers that ended are cleared; a part that
#                  cannot be read or removed, or a check that refuses, and
#                  nothing is removed or submitted
#   resume_checks  a folder that holds what a first run would refuse, or is
#                  not as the command writes it: refused, nothing submitted
#   first_release  a folder laid out as the first release's script laid it
#                  out, with parts it drew: resumed, and its parts join
#   one_at_a_time  two resumes of one poster at once, jobs still queued, a
#                  controller that does not answer, a resume while a run is
#                  watched with --wait: one submits, or none
set -u
CASE=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/case_helpers.sh"
use_standins "$here" "$CASE"
quick_still

# A new 160x90 poster of 4 strips in $shared, its folder in $poster.
new_poster() {
  rm -f "$STANDIN_DIR"/*
  poster --size 160x90 --strips 4 --folder "$shared" --output "$work/p.png" "$@" || fail "a submission: $(cat "$work/err")"
  poster=$(poster_folder)
  rm -f "$STANDIN_DIR"/*
}

# A part's picture tag and Software text rewritten to say another version
# (of the same length), their check sums made again: as that release drew it.
retag() {
  python3 - "$1" "$2" "$3" <<'PYTHON'
import struct, sys, zlib
path, old, new = sys.argv[1], sys.argv[2].encode(), sys.argv[3].encode()
data = open(path, 'rb').read()
out, at = data[:8], 8
while at < len(data):
    length, kind = struct.unpack('>I4s', data[at:at + 8])
    body = data[at + 8:at + 8 + length]
    if kind == b'tEXt':
        body = body.replace(old, new)
    out += struct.pack('>I4s', len(body), kind) + body + struct.pack('>I', zlib.crc32(kind + body) & 0xffffffff)
    at += 12 + length
open(path, 'wb').write(out)
PYTHON
}

# The header and decoded image data of a PNG, for comparing pictures whose
# text differs.
pixels() {
  python3 - "$1" <<'PYTHON'
import hashlib, struct, sys, zlib
data, at, header, idat = open(sys.argv[1], 'rb').read(), 8, b'', b''
while at < len(data):
    length, kind = struct.unpack('>I4s', data[at:at + 8])
    body = data[at + 8:at + 8 + length]
    header += body if kind == b'IHDR' else b''
    idat += body if kind == b'IDAT' else b''
    at += 12 + length
print(hashlib.sha256(header + zlib.decompress(idat)).hexdigest())
PYTHON
}

case $CASE in
  resume_parts)
    new_poster -- --partition=main
    # Strips 0 and 3 drawn whole, strip 1 cut short, strip 2 missing and failed.
    draw_parts "$poster" 160x90 0 1 3
    truncate -s 300 "$poster/part-1.png"
    touch "$poster/failed-2"
    # Claims of the workers of a run that has ended: stale, cleared, so
    # that the new workers claim every strip not drawn.
    printf '101_0\n' >"$poster/claimant-101_0" && ln "$poster/claimant-101_0" "$poster/claim-1"
    ln "$poster/claimant-101_0" "$poster/claim-2"
    poster --resume "$poster" || fail "--resume: $(cat "$work/err")"
    [ -z "$(ls "$poster" | grep '^claim')" ] || fail "--resume kept stale claims: $(ls "$poster")"
    grep -qF "strips: job array 101, 2 workers for 2 of 4 strips (1,2), logs $poster/worker-*.log" "$work/out" || fail "--resume: $(cat "$work/out")"
    sbatch_call 1 | grep -qx -- "--array=0-1" || fail "--resume submitted: $(sbatch_call 1)"
    sbatch_call 1 | grep -qx -- "--partition=main" || fail "--resume lost the sbatch options: $(sbatch_call 1)"
    sbatch_call 2 | grep -qx -- "--dependency=afterany:101" || fail "--resume's stitch: $(sbatch_call 2)"
    [ "$(sbatch_call 2 | tail -n1)" = "$work/p.png" ] || fail "--resume's stitch writes elsewhere: $(sbatch_call 2)"
    [ ! -e "$poster/part-1.png" ] && [ ! -e "$poster/failed-2" ] || fail "--resume kept a broken part or an old failure"
    # Whole parts of other pictures, or of another strip, are not this poster's.
    rm -f "$STANDIN_DIR"/*
    draw_parts "$poster" 160x90 1
    (regions=$(regions_of "$poster" 2)
     "$REAL_STILL" --size 160x90 --samples 2 --region "${regions#*:}" --output "$poster/part-2.png" 2>/dev/null)
    cp "$poster/part-3.png" "$poster/part-0.png"
    poster --resume "$poster" || fail "--resume with parts of others: $(cat "$work/err")"
    grep -qF "strips: job array 101, 2 workers for 2 of 4 strips (0,2)" "$work/out" || fail "--resume kept a part of another picture or strip: $(cat "$work/out")"
    [ ! -e "$poster/part-0.png" ] && [ ! -e "$poster/part-2.png" ] && [ -e "$poster/part-1.png" ] ||
      fail "--resume kept parts of others: $(ls "$poster")"
    # A resume that is refused removes nothing: a part that cannot be read
    # (it may well be whole), one that cannot be removed, a check that
    # refuses after the parts were read. Strip 0 whole, 1 cut short, 2
    # failed, 3 whole, 1 claimed by a worker that ended.
    # root reads it too | the change | environment | what is said | what stays
    while IFS='|' read -r root_too change environment says stays; do
      # As root every file is readable: no case to make there.
      [ "$root_too" = yes ] || [ "$(id -u)" != 0 ] || continue
      new_poster
      draw_parts "$poster" 160x90 0 1 3
      truncate -s 300 "$poster/part-1.png"
      touch "$poster/failed-2"
      printf '101_0\n' >"$poster/claimant-101_0" && ln "$poster/claimant-101_0" "$poster/claim-1"
      ( cd "$poster" && eval "$change" )
      (if [ -n "$environment" ]; then export "${environment?}"; fi; poster --resume "$poster")
      got=$?
      chmod -R u+rwx "$poster"
      [ "$got" = 1 ] || fail "$change: exit $got, expected 1: $(cat "$work/err")"
      grep -qF -- "${says//@/$poster}" "$work/err" || fail "$change: said $(cat "$work/err")"
      [ "$(submissions)" = 0 ] || fail "$change: something was submitted"
      for file in $stays; do [ -e "$poster/$file" ] || fail "$change: $file was removed"; done
    done <<'TABLE'
no|chmod 000 part-0.png||hollow-cluster-poster: cannot read the part '@/part-0.png': Permission denied; nothing was submitted (make the part readable, or remove it so that its strip is drawn again)|part-0.png part-1.png failed-2 claim-1
yes|rm part-3.png && mkdir part-3.png||hollow-cluster-poster: cannot remove '@/part-3.png': Is a directory; nothing was submitted|part-3.png
yes|:|STANDIN_ARRAY_SIZE=0|job arrays are turned off on this cluster|part-1.png failed-2 claim-1
TABLE
    new_poster
    draw_parts "$poster" 160x90 1 3
    # Everything drawn: only the stitch.
    draw_parts "$poster" 160x90 0 2
    rm -f "$STANDIN_DIR"/*
    poster --resume "$poster" || fail "--resume with every strip drawn: $(cat "$work/err")"
    grep -qx "strips: all 4 drawn already" "$work/out" || fail "--resume with every strip drawn: $(cat "$work/out")"
    [ "$(submissions)" = 1 ] && ! sbatch_call 1 | grep -q -- "--dependency" || fail "--resume submitted more than a stitch"
    # Options given now are checked as a first run's: refused in their own words.
    rm -f "$STANDIN_DIR"/*
    poster --resume "$poster" -- --array=0-3
    [ $? = 2 ] && grep -qxF "hollow-cluster-poster: sbatch's --array is not taken after --: the poster makes the strips' job array itself, a worker a node (--strips N)" \
      "$work/err" && [ "$(submissions)" = 0 ] || fail "--resume with --array: $(cat "$work/err")"
    # A dependency given now holds the first job: here, the stitch.
    rm -f "$STANDIN_DIR"/*
    poster --resume "$poster" -- --dependency=afterok:77 || fail "--resume with a dependency: $(cat "$work/err")"
    sbatch_call 1 | grep -qx -- "--dependency=afterok:77" || fail "--resume with a dependency: $(sbatch_call 1)"
    # A poster stitched already (its parts removed) is not drawn again.
    rm -f "$STANDIN_DIR"/* "$poster"/part-*.png
    : >"$poster/stitched"
    poster --resume "$poster" || fail "--resume of a stitched poster: $(cat "$work/err")"
    grep -qxF "poster: $poster was stitched into $work/p.png already; nothing to draw" "$work/out" ||
      fail "--resume of a stitched poster: $(cat "$work/out")"
    [ "$(submissions)" = 0 ] || fail "--resume of a stitched poster submitted jobs"
    ;;
  resume_checks)
    # What the folder holds | exit | what is said
    while IFS='|' read -r change code says; do
      new_poster
      # The change, as a few words of shell on the poster's files.
      ( cd "$poster" && eval "$change" )
      poster --resume "$poster"
      got=$?
      [ "$got" = "$code" ] || fail "$change: exit $got, expected $code: $(cat "$work/err")"
      says=${says//@/$poster}
      grep -qF -- "$says" "$work/err" || fail "$change: said $(cat "$work/err")"
      [ "$(submissions)" = 0 ] || fail "$change: something was submitted"
    done <<'TABLE'
printf 'size=160x90\0samples=1\0depth=8\0strips=4\0retries=2\0output=-\0' >poster|2|the poster in '@' holds what a first run would refuse: --output '-' names standard output
printf 'size=160x90\0samples=1\0depth=8\0strips=4\0retries=2\0output=%s/part-0.png\0' "$PWD" >poster|2|holds what a first run would refuse: --output '@/part-0.png' is in the poster's own folder '@'
ln -s "$PWD/part-2.png" ../elsewhere.png; printf 'size=160x90\0samples=1\0depth=8\0strips=4\0retries=2\0output=%s\0' "$(dirname "$PWD")/elsewhere.png" >poster|2|is in the poster's own folder
printf 'size=160x90\0samples=1\0depth=8\0strips=4\0retries=2\0output=p.png\0' >poster|2|'p.png' is not an absolute path
printf 'size=160x90\0samples=1\0depth=8\0strips=4\0retries=2\0output=/dev/null\0' >poster|2|--output '/dev/null' is a device or a FIFO
printf 'size=160x9O\0samples=1\0depth=8\0strips=4\0retries=2\0output=/tmp/p.png\0' >poster|2|holds what a first run would refuse: --size must be WIDTHxHEIGHT
printf 'size=160x90\0samples=1\0depth=8\0strips=400\0retries=2\0output=/tmp/p.png\0' >poster|2|--strips 400 is more than the picture's width (160)
printf 'size=160x90\0samples=1\0depth=8\0strips=4\0retries=12\0output=/tmp/p.png\0' >poster|2|--retries must be a whole number from 0 to 10, not '12'
printf 'size=160x90\0samples=1\0depth=8\0strips=4\0retries=2\0output=/tmp/p.png\0colour=red\0' >poster|1|it names 'colour', which is no setting of a poster
printf 'size=160x90\0samples=1\0samples=2\0depth=8\0strips=4\0retries=2\0output=/tmp/p.png\0' >poster|1|it names samples twice
printf 'size=160x90\0depth=8\0strips=4\0retries=2\0output=/tmp/p.png\0' >poster|1|it has no samples
printf 'size=160x90 samples=1\0' >poster|1|it has no samples
printf '%s\0' --array=0-99 >sbatch-options|2|holds what a first run would refuse: sbatch's --array is not taken after --
printf '%s\0' --dependency >sbatch-options|2|--dependency needs a value
printf '0,0,80,90\n40,0,40,90\n80,0,40,90\n120,0,40,90\n' >strips.txt|1|'@/strips.txt' is not as hollow-cluster-poster writes it: column 40 is in two strips
printf '0,0,40,90\n40,0,40,90\n80,0,40,90\n120,0,41,90\n' >strips.txt|1|a strip goes past the picture's right edge, column 160
printf '0,0,40,90\n0,0,40,90\n80,0,40,90\n120,0,40,90\n' >strips.txt|1|column 0 is in two strips
printf '0,0,40,90\n50,0,30,90\n80,0,40,90\n120,0,40,90\n' >strips.txt|1|columns 40 to 49 are in no strip
printf '0,0,40,90\r\n40,0,40,90\r\n80,0,40,90\r\n120,0,40,90\r\n' >strips.txt|1|line 1 is '0,0,40,90\x0D', not a strip's region X,0,W,H in plain decimals
printf '0,0,40,90\n40,0,40,90\n80,0,40,90\n120,0,40,90' >strips.txt|1|its last line has no line break
printf '0,0,40,90\n40,0,40,90\n80,0,80,90\n' >strips.txt|1|'@/strips.txt' does not hold the poster's 4 strips
printf '0,0,40,90\n40,0,040,90\n80,0,40,90\n120,0,40,90\n' >strips.txt|1|line 2 is '40,0,040,90'
printf '0,0,40,90\n40,0,40,89\n80,0,40,90\n120,0,40,90\n' >strips.txt|1|the strip 40,0,40,89 is not of the picture's height, 90
printf '101\nabc\n' >jobs|1|'@/jobs' is not as hollow-cluster-poster writes it: line 2 is 'abc', not a job id
rm strips.txt|2|'@' is not a poster's folder
TABLE
    ;;
  first_release)
    # As the first release's script laid a poster out: its settings and
    # sbatch options NUL-separated, the strips from the left, the job ids,
    # two parts drawn by that release, a retried mark.
    poster=$shared/hollow-poster.Ab12Cd
    mkdir "$poster"
    printf '%s\0' size=160x90 samples=1 depth=8 strips=4 retries=2 "output=$work/p.png" >"$poster/poster"
    printf '%s\0' --partition=main --time=10 >"$poster/sbatch-options"
    "$REAL_STILL" --size 160x90 --strips 4 >"$poster/strips.txt" 2>/dev/null || fail "hollow-still --strips failed"
    printf '101\n102\n' >"$poster/jobs"
    draw_parts "$poster" 160x90 0 2
    for part in 0 2; do retag "$poster/part-$part.png" 1.1.0 1.0.0; done
    grep -qa "version=1.0.0" "$poster/part-0.png" || fail "the part was not made a first release's"
    "$HOLLOW_STITCH" --verify "$poster/part-0.png" 2>"$work/err" || fail "a retagged part is not whole: $(cat "$work/err")"
    touch "$poster/retried-1"
    poster --resume "$poster" || fail "--resume of a first release's poster: $(cat "$work/err")"
    grep -qF "strips: job array 101, 2 workers for 2 of 4 strips (1,3)" "$work/out" || fail "--resume of a first release's poster: $(cat "$work/out")"
    for option in --partition=main --time=10; do
      sbatch_call 1 | grep -qx -- "$option" && sbatch_call 2 | grep -qx -- "$option" || fail "the saved $option was lost"
    done
    [ "$(sbatch_call 2 | tail -n1)" = "$work/p.png" ] || fail "the saved output was lost: $(sbatch_call 2)"
    # The strips drawn now and the first release's join into the one picture.
    draw_parts "$poster" 160x90 1 3
    "$CLUSTER_POSTER" --stitch-job "$poster" --stitch "$HOLLOW_STITCH" \
      --size 160x90 --output "$work/p.png" 2>"$work/err" || fail "the stitch of both releases' parts: $(cat "$work/err")"
    "$REAL_STILL" --size 160x90 --output "$work/one-machine.png" 2>/dev/null
    [ "$(pixels "$work/p.png")" = "$(pixels "$work/one-machine.png")" ] || fail "the joined picture is not the one machine's"
    ;;
  one_at_a_time)
    # Two resumes of one poster at once: the first holds it, the second is refused.
    new_poster
    STANDIN_SBATCH_DELAY=2 "$CLUSTER_POSTER" --resume "$poster" >"$work/first.out" 2>"$work/first.err" &
    first=$!
    for _ in $(seq 100); do [ -e "$STANDIN_DIR/sbatch-1" ] && break; sleep 0.05; done
    failed "another hollow-cluster-poster is submitting the poster in '$poster' at this moment" --resume "$poster"
    wait $first || fail "the first resume failed: $(cat "$work/first.err")"
    [ "$(submissions)" = 2 ] || fail "two resumes at once made $(submissions) submissions"
    # Jobs of the poster still queued, or a controller that cannot say.
    rm -f "$STANDIN_DIR"/*
    printf '%s\n' "COMPLETED None" "PENDING JobHeldUser" >"$STANDIN_DIR/answers"
    failed "the poster's job 102 is still queued or running; wait for it or cancel it (scancel 102) first" --resume "$poster"
    rm -f "$STANDIN_DIR"/*
    printf '%s\n' gone down >"$STANDIN_DIR/answers"
    failed "cannot ask Slurm whether the poster's job 102 is still queued (slurm_load_jobs error: Unable to contact slurm controller (connect failure))" \
      --resume "$poster"
    [ "$(submissions)" = 0 ] || fail "a resume submitted while its jobs may run"
    # A run watched with --wait holds the poster only while it submits: a
    # resume from another shell meanwhile is told its jobs are queued.
    rm -f "$STANDIN_DIR"/*
    mkdir "$work/watched"
    printf '%s\n' "PENDING Dependency" >"$STANDIN_DIR/answers"
    HOLLOW_POLL_SECONDS="0.2 0.2" timeout 60 "$CLUSTER_POSTER" --size 160x90 --strips 4 --folder "$work/watched" --wait \
      >"$work/watch.out" 2>"$work/watch.err" &
    watching=$!
    for _ in $(seq 200); do [ -s "$STANDIN_DIR/asked" ] && break; sleep 0.05; done
    watched=$(sed -n 's/^poster: \(.*\) (hollow-cluster-poster --resume it to draw what is missing)$/\1/p' "$work/watch.out")
    failed "the poster's job 101 is still queued or running; wait for it or cancel it (scancel 101) first" --resume "$watched"
    kill "$watching"
    wait "$watching"
    [ "$(submissions)" = 2 ] || fail "a resume during a watched run submitted: $(submissions) submissions"
    ;;
  *) fail "no case $CASE" ;;
esac
echo "PASS: $CASE"
