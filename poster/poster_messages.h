// The poster command's message families, each written once as a form with
// {} for each value (see command/message.h): a test matches a kind of
// failure with hollow::test::says rather than a whole sentence. A message is
// printed after "hollow-cluster-poster: " unless it says otherwise.
#pragma once

#include "message.h"

namespace hollow::poster {

// ---------------------------------------------------------------------------
// The command line and the settings a poster is submitted with.
#define HOLLOW_POSTER_COMMAND_LINE_MESSAGES(X)                                                                     \
  X(kTwoRuns, "{} and {} are two different runs; give one")                                                        \
  X(kResumeTakesNoSettings,                                                                                        \
    "--resume takes the poster's settings from its folder; give only --wait and sbatch options")                   \
  X(kOnlyForJobs, "{} is for the poster's jobs, which Slurm runs, not for a submission")                           \
  X(kNotInJob, "{} is a job Slurm runs; it takes no {}")                                                           \
  X(kJobNeeds, "{} needs {}")                                                                                      \
  X(kSizeNeeded, "--size WxH is needed: the picture's size in pixels")                                             \
  X(kResumeNeedsFolder, "--resume needs the poster's folder, as hollow-cluster-poster printed it")                 \
  X(kOrderWrong, "--order must be dearest-first or left-to-right, not '{}'")                                       \
  X(kRetriesWrong, "--retries must be a whole number from 0 to {}, not '{}'")                                      \
  X(kPollSecondsWrong,                                                                                             \
    "HOLLOW_POLL_SECONDS must be two numbers of seconds, the first pause of --wait and the longest, each from {} " \
    "to {}, not '{}'")                                                                                             \
  X(kFolderNeeded, "--folder DIR is needed: a folder every node of the cluster can write")                         \
  X(kFolderNotWritable, "--folder '{}' is not a folder you can write in")                                          \
  X(kCannotEnterFolder, "cannot enter the folder '{}'")                                                            \
  X(kBackslashInFolder, "Slurm cannot write a log under '{}', which holds a '\\'; choose a --folder without one")  \
  X(kResumeNotAFolder, "--resume '{}' is not a folder")                                                            \
  X(kNotAPoster,                                                                                                   \
    "'{}' is not a poster's folder (it has no poster and strips.txt); name the folder hollow-cluster-poster "      \
    "printed")                                                                                                     \
  X(kSavedSettingWrong, "the poster in '{}' holds what a first run would refuse: {}")                              \
  X(kSavedOutputNotAbsolute, "'{}' is not an absolute path, as every poster's output is")

// The picture's path: the stitch job writes it on a node, its stdout its log.
#define HOLLOW_POSTER_OUTPUT_MESSAGES(X)                                                                           \
  X(kOutputEmpty, "--output needs a file name")                                                                    \
  X(kOutputStandard,                                                                                               \
    "--output '-' names standard output, but the stitch job's is its log; give a file on the shared storage")      \
  X(kOutputDevice,                                                                                                 \
    "--output '{}' is a device or a FIFO, but the stitch job writes on a node of the cluster; give a file on the " \
    "shared storage")                                                                                              \
  X(kOutputDescriptor,                                                                                             \
    "--output '{}' names a device or a descriptor, but the stitch job writes on a node of the cluster; give a "    \
    "file on the shared storage")                                                                                  \
  X(kOutputAmongParts,                                                                                             \
    "--output '{}' is in the poster's own folder '{}', among its parts and records; give a file outside it")

// The sbatch options after '--'.
#define HOLLOW_POSTER_SBATCH_MESSAGES(X)                                                                          \
  X(kSbatchOptionRefused, "sbatch's {} is not taken after --: {}")                                                \
  X(kBecauseArray, "the poster makes the strips' job array itself, a worker a node (--strips N)")                 \
  X(kBecauseLogs, "the poster keeps its jobs' logs in its folder, where --wait and --resume read them")           \
  X(kBecauseRequeue, "the poster asks Slurm to requeue its jobs, so that a strip whose node dies is drawn again") \
  X(kBecauseAnswer, "the poster reads sbatch's answers itself and prints the job ids")                            \
  X(kBecauseScript, "the poster's jobs are its own")                                                              \
  X(kBecauseTestOnly, "the poster submits its jobs for real, and with --test-only sbatch submits nothing")        \
  X(kBecauseWait, "hollow-cluster-poster --wait waits for the picture")                                           \
  X(kBecauseQuestion, "it makes sbatch answer a question instead of submitting a job")                            \
  X(kSbatchAmbiguous, "sbatch's '{}' could be {}; give more of the option's name")                                \
  X(kSbatchOperand,                                                                                               \
    "'{}' after -- is not an sbatch option, and sbatch would take it for the job's script; give an option's "     \
    "value after '=' (--name=VALUE)")

// Running the other programs: ours, and Slurm's clients and their answers.
#define HOLLOW_POSTER_PROGRAM_MESSAGES(X)                                                                      \
  X(kCannotFindCommand, "cannot find {}: set {} or put it on PATH")                                            \
  X(kCannotFindItself, "cannot find its own program (/proc/self/exe): {}")                                     \
  X(kCannotFindCurrentFolder, "cannot name the current folder: {}")                                            \
  X(kCannotFindJobScript, "cannot find the poster's job script at '{}' or '{}'")                               \
  X(kCannotRunCommand, "cannot run {} '{}': {}")                                                               \
  X(kOtherRelease,                                                                                             \
    "'{}' is not a hollow-still whose parts join with this release's: to --version it answers '{}'; set "      \
    "HOLLOW_STILL to the hollow-still every node runs")                                                        \
  X(kCannotMeasure, "hollow-still cannot measure the picture's cost here ({}); the strips are of equal width") \
  X(kCannotCheckDraw, "hollow-still cannot check a strip's draw here ({}); the nodes will find out")           \
  X(kStillAnswer, "hollow-still --strips answered '{}', not {} strips as X,0,W,H COST lines")                  \
  X(kNoSbatch, "sbatch is not on PATH: this submits to Slurm (install slurm-client)")                          \
  X(kCannotRunSlurm, "cannot run {}: {}")                                                                      \
  X(kClientAnswer, "{} answered '{}'")                                                                         \
  X(kSbatchRefused, "sbatch refused {}")                                                                       \
  X(kSbatchAnswer,                                                                                             \
    "sbatch answered '{}' for {}, not a job id; nothing more was submitted (squeue --me shows what was)")      \
  X(kCannotAskNodes, "cannot ask Slurm how many nodes the partition has ({}); give --strips")                  \
  X(kCannotTellNodes, "cannot tell how many nodes the partition has ({}); give --strips")                      \
  X(kNoNodes, "sinfo names no node of the {} partition")                                                       \
  X(kCannotAskArraySize, "cannot ask Slurm how many tasks a job array may hold ({})")                          \
  X(kArraysTurnedOff,                                                                                          \
    "job arrays are turned off on this cluster (MaxArraySize = 0 in scontrol show config), and the poster's "  \
    "strips are drawn by one; nothing was submitted (ask the cluster's administrators to allow job arrays)")

// The poster's folder and the files in it.
#define HOLLOW_POSTER_FOLDER_MESSAGES(X)                                                \
  X(kCannotMakePosterFolder, "cannot make the poster's folder in '{}': {}")             \
  X(kCannotReadFile, "cannot read '{}': {}")                                            \
  X(kCannotWriteFile, "cannot write '{}': {}")                                          \
  X(kCannotRemoveFile, "cannot remove '{}': {}")                                        \
  X(kFolderFileWrong, "'{}' is not as hollow-cluster-poster writes it: {}")             \
  X(kRecordNotNameValue, "the record '{}' is not NAME=VALUE")                           \
  X(kRecordUnknown, "it names '{}', which is no setting of a poster")                   \
  X(kRecordTwice, "it names {} twice")                                                  \
  X(kRecordMissing, "it has no {}")                                                     \
  X(kNoLastLineBreak, "its last line has no line break")                                \
  X(kStripLineWrong, "line {} is '{}', not a strip's region X,0,W,H in plain decimals") \
  X(kStripHeightWrong, "the strip {} is not of the picture's height, {}")               \
  X(kColumnsInNoStrip, "columns {} to {} are in no strip")                              \
  X(kColumnInTwoStrips, "column {} is in two strips")                                   \
  X(kPastTheRightEdge, "a strip goes past the picture's right edge, column {}")         \
  X(kStripsCountWrong, "'{}' does not hold the poster's {} strips")                     \
  X(kJobLineWrong, "line {} is '{}', not a job id")                                     \
  X(kCannotLock, "cannot lock '{}': {}")                                                \
  X(kPosterBeingSubmitted,                                                              \
    "another hollow-cluster-poster is submitting the poster in '{}' at this moment; resume it once that has ended")

// A submission: what it says it did, and what it could not do.
#define HOLLOW_POSTER_SUBMISSION_MESSAGES(X)                                                                     \
  /* on stdout, without the program's name */                                                                    \
  X(kStripsSubmitted, "strips: job array {}, {} for {}, logs {}/worker-*.log")                                   \
  X(kStripsResubmitted, "strips: job array {}, {} for {} of {} ({}), logs {}/worker-*.log")                      \
  X(kAllDrawn, "strips: all {} drawn already")                                                                   \
  X(kStitchSubmitted, "stitch: job {}, log {}")                                                                  \
  X(kPosterLine, "poster: {} (hollow-cluster-poster --resume it to draw what is missing)")                       \
  X(kPictureLine, "picture: {}")                                                                                 \
  X(kAlreadyStitched, "poster: {} was stitched into {} already; nothing to draw")                                \
  /* on stderr */                                                                                                \
  X(kStitchRefusedArrayCancelled, "sbatch refused the stitch job; the strips' array {} was cancelled")           \
  X(kStitchRefusedCancelFailed,                                                                                  \
    "sbatch refused the stitch job, and the strips' array {} could not be cancelled ({}): cancel it yourself "   \
    "(scancel {})")                                                                                              \
  X(kStillQueued, "the poster's job {} is still queued or running; wait for it or cancel it (scancel {}) first") \
  X(kCannotAskQueued,                                                                                            \
    "cannot ask Slurm whether the poster's job {} is still queued ({}); resume it once the controller answers")  \
  X(kPartNotReadOnResume,                                                                                        \
    "{}; nothing was submitted (make the part readable, or remove it so that its strip is drawn again)")         \
  X(kCannotRemovePart, "{}; nothing was submitted")

// --wait: where the poster stands, on stderr without the program's name.
#define HOLLOW_POSTER_WAIT_MESSAGES(X)                                                                             \
  X(kStanding, "strips: {} of {} drawn, {} retried, {} failed; stitch {}")                                         \
  X(kControllerSilent, "unknown: the controller does not answer ({}); asking again")                               \
  X(kHeld, "held ({}); it runs once released (scontrol release {})")                                               \
  X(kForgotten, "ended")                                                                                           \
  X(kPictureNotMade, "the picture was not made (JobState={}); the stitch job said:")                               \
  X(kStitchForgotten, "the picture was not made: the controller no longer knows the stitch job {}; its log says:") \
  X(kStitchRevoked,                                                                                                \
    "the stitch job left this cluster (JobState=REVOKED): another cluster of the federation runs it, and the "     \
    "picture appears at '{}' once it has; its log is {}")                                                          \
  X(kSpecialExitHint,                                                                                              \
    "the stitch job is held after a special exit: release it (scontrol release {}) or --resume the poster")

// The jobs, in their logs: a strip's lines start "strip ID: ", a worker's own
// "worker JOB_TASK".
#define HOLLOW_POSTER_JOB_MESSAGES(X)                                                                          \
  X(kStripTry, "strip {}: region {} on {}, try {} of {}{}")                                                    \
  X(kStripRun, ", run {}")                                                                                     \
  X(kStripTryingAgain, "strip {}: hollow-still failed ({}); trying again")                                     \
  X(kStripGaveUp, "strip {}: hollow-still failed ({}) on try {} of {}; the stitch will name this strip's gap") \
  X(kWorkerCannotStart, "worker {}: {}; it draws no strip")                                                    \
  X(kWorkerStopped, "worker {}: {}; it draws no more strips")                                                  \
  X(kWorkerDone, "worker {} on {}: {} strips drawn, {} failed; none is left to claim")                         \
  X(kNotATask, "{} is not set: --strip-job runs as a worker of the strips' job array")                         \
  X(kSlurmVariableWrong, "{} is '{}', not {} as Slurm sets it")                                                \
  X(kNoStripDrawn, "no strip was drawn: missing {} (see {}/worker-*.log)")                                     \
  X(kJobOutputNotAbsolute, "--output '{}' is not an absolute path: the stitch job writes only where it was told")

// The lists above are only macros until they are expanded here, with HOLLOW_MESSAGE_FORM applied
// to each name and form; a new list needs its own line here, or its names stay undeclared. All the
// names land in one namespace, so a name may not occur in two lists. Values take the places of {}
// in order, so callers must pass as many as the form has: kColumnsInNoStrip with 40 and 49 reads
// "columns 40 to 49 are in no strip". A filled form can be a value of another, as kFolderFileWrong
// takes the reason after the path.
HOLLOW_POSTER_COMMAND_LINE_MESSAGES(HOLLOW_MESSAGE_FORM)
HOLLOW_POSTER_OUTPUT_MESSAGES(HOLLOW_MESSAGE_FORM)
HOLLOW_POSTER_SBATCH_MESSAGES(HOLLOW_MESSAGE_FORM)
HOLLOW_POSTER_PROGRAM_MESSAGES(HOLLOW_MESSAGE_FORM)
HOLLOW_POSTER_FOLDER_MESSAGES(HOLLOW_MESSAGE_FORM)
HOLLOW_POSTER_SUBMISSION_MESSAGES(HOLLOW_MESSAGE_FORM)
HOLLOW_POSTER_WAIT_MESSAGES(HOLLOW_MESSAGE_FORM)
HOLLOW_POSTER_JOB_MESSAGES(HOLLOW_MESSAGE_FORM)

}  // namespace hollow::poster
