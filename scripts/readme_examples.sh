#!/usr/bin/env bash
# Runs every command block of README.md and docs/*.md, in that order, as a reader would
# run them from the repository's root, but in one scratch folder (removed at the end),
# so that the examples can never go stale.
#
# A command block is a fenced block opened with ```sh; each of its lines is one command.
# A block opened with ```text is shown only. Any other fence, an indented code block or
# a line continued with a backslash is refused, so that no example escapes this script.
#
# Each command runs with the scratch folder as its working directory. A word that
# starts with a folder of the repository (scripts/, build/, tests/, ...) is a path in
# the repository and gets its root in front. A `wildhold` command (`bash scripts/run.sh`
# or `build/default/apps/wildhold`) stands alone on its line and gets --smoke, so
# that each runs small; an earlier command may write a file that a later one reads.
#
# What cannot run here is listed in plan_line below, with the reason printed and,
# where there is one, a quick form run instead. Every repository path a skipped line
# names, every repository path in backticks in the pages and every relative link
# must exist. Every wildhold command (render, playback, grow, plants, sky on each
# engine) must run at least once: .ci/run takes its smoke runs from these examples.
#
# Exits 1 naming the file and line of every block that failed (a failed command ends
# its block; later blocks still run) and 2 when a page breaks the rules above.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

pages=(README.md)
for page in docs/*.md; do [ -f "$page" ] && pages+=("$page"); done

# The repository's top-level folders: a word starting with one of them is a path in it.
top_folders=()
for dir in */; do top_folders+=("${dir%/}"); done
top_folders+=(build)

# repo_path WORD: true when WORD is a relative path that starts with a top-level folder.
repo_path() {
  local word=$1 dir
  for dir in "${top_folders[@]}"; do [[ $word == "$dir"/* ]] && return 0; done
  return 1
}

# checkable WORD: a repository path that must exist (build/ only under build/default/).
checkable() {
  repo_path "$1" || return 1
  [[ $1 == build || $1 == build/* ]] && [[ $1 != build/default/* ]] && return 1
  [[ $1 != *['<>*$']* ]]
}

problems=()
problem() { problems+=("$1"); echo "readme_examples: $1" >&2; }

# --- Read the pages: the blocks, and the checks of paths and links. ---
code_span='`([^`[:space:]]+)`'
link='\]\(([^)]+)\)'
block_file=()  # per block: page, first line, commands (one per line)
block_line=()
block_text=()
for page in "${pages[@]}"; do
  n=0
  fence=""
  start=0
  text=""
  while IFS= read -r line || [ -n "$line" ]; do
    n=$((n + 1))
    if [[ $line == '```'* ]]; then
      if [ -z "$fence" ]; then
        case "$line" in
          '```sh') fence=sh ;;
          '```text') fence=text ;;
          *) problem "$page:$n: a fenced block opens with \`\`\`sh (commands) or \`\`\`text (shown only), not '$line'" ;;
        esac
        [ -n "$fence" ] || fence=other
        start=$n
        text=""
      else
        [ "$line" = '```' ] || problem "$page:$n: a fenced block closes with \`\`\` alone"
        if [ "$fence" = sh ]; then
          block_file+=("$page")
          block_line+=("$start")
          block_text+=("$text")
        fi
        fence=""
      fi
      continue
    fi
    if [ "$fence" = sh ]; then
      [[ $line =~ ^[[:space:]]*$ || $line =~ ^[[:space:]]*# ]] && continue
      [[ $line == *\\ ]] && problem "$page:$n: a command continued with a backslash; write it on one line"
      text+="$line"$'\n'
      continue
    fi
    [ -n "$fence" ] && continue
    [[ $line == '    '* || $line == $'\t'* ]] &&
      problem "$page:$n: an indented code block; commands go in \`\`\`sh blocks"
    # Repository paths in backticks, and relative links.
    while [[ $line =~ $code_span ]]; do
      word=${BASH_REMATCH[1]}
      line=${line/"\`$word\`"/}
      if checkable "$word" && [ ! -e "$word" ]; then problem "$page:$n: \`$word\` does not exist"; fi
    done
    while [[ $line =~ $link ]]; do
      target=${BASH_REMATCH[1]}
      line=${line/"]($target)"/}
      [[ $target == http* || $target == '#'* ]] && continue
      target=${target%%#*}
      [ -e "$(dirname "$page")/$target" ] || problem "$page:$n: the link to $target leads nowhere"
    done
  done <"$page"
  [ -z "$fence" ] || problem "$page:$start: a fenced block is never closed"
done
((${#problems[@]} == 0)) || exit 2

# --- What cannot run here: each such line, the reason and a quick form (if any). ---
# plan_line LINE: sets action (run, quick or skip), reason and command.
plan_line() {
  local line=$1
  action=run
  reason=""
  command=$line
  case "$line" in
    "bash scripts/test.sh"*)
      action=skip reason=".ci/run runs the test suites before the examples, and they take minutes" ;;
    "bash scripts/bench.sh"*)
      action=skip reason="the benchmarks take minutes and load the whole machine; CI builds them and does not run them" ;;
    "bash scripts/fuzz.sh"* | "cmake --preset fuzz"* | *"build/fuzz/"*)
      action=skip reason="fuzzing needs clang's fuzz build and finds at random, which a gate must not; every build replays the fuzz seeds as tests" ;;
    "cmake --preset cuda"*)
      action=skip reason="the device build needs nvcc; .ci/run builds it when nvcc is there" ;;
    "WH_REGENERATE_GOLDEN=1 "*)
      action=quick reason="it would rewrite the golden image in the repository; runs the same test against it instead"
      command="${line#WH_REGENERATE_GOLDEN=1 } | grep -E '^\\[ +PASSED +\\] [1-9]'" ;;
  esac
}

# with_paths COMMAND: the command with the repository's root before each word that
# starts with a top-level folder and a slash; the rest of the line stays as it is.
with_paths() {
  local folders
  folders=$(IFS='|'; echo "${top_folders[*]}")
  sed -E "s#(^|[[:space:]])(($folders)/)#\\1$root/\\2#g" <<<"$1"
}

# smoke_form COMMAND: sets command to the wildhold command with --smoke after its
# command word, and ran_command to what it runs (grow when none is named; sky-gpu for
# the GPU sky).
smoke_form() {
  local -a words
  read -r -a words <<<"$1"
  local program=1
  [ "${words[0]}" = bash ] && program=2
  local next=${words[$((program))]:-}
  local at=$program
  ran_command=grow
  case "$next" in
    render | playback | grow | plants | sky) ran_command=$next at=$((program + 1)) ;;
  esac
  [[ $ran_command == sky && " ${words[*]} " == *" --engine gpu "* ]] && ran_command=sky-gpu
  command="${words[*]:0:at} --smoke ${words[*]:at}"
  if [[ " ${words[*]} " == *" --smoke "* || " ${words[*]} " == *" --help "* || " ${words[*]} " == *" --version "* ]]; then
    command=$1
  fi
}

scratch="$(mktemp -d "${TMPDIR:-/tmp}/wildhold-examples.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
log="$scratch/.command.log"

# The build the examples and the quick forms run (a no-op on a built tree).
bash scripts/deps.sh
cmake --preset default >/dev/null
cmake --build --preset default ${WH_BUILD_JOBS:+-j "$WH_BUILD_JOBS"}

failed=()
ran=" "
started=$(date +%s)
for i in "${!block_text[@]}"; do
  where="${block_file[$i]}, the block at line ${block_line[$i]}"
  echo "== $where"
  while IFS= read -r line; do
    [ -n "$line" ] || continue
    plan_line "$line"
    if [ "$action" = skip ]; then
      echo "   skip: $line"
      echo "         ($reason)"
      read -r -a words <<<"$line"
      for word in "${words[@]}"; do
        if checkable "$word" && [ ! -e "$word" ]; then failed+=("$where: $word does not exist"); fi
      done
      continue
    fi
    if [[ $line =~ (^|[[:space:]])(scripts/run\.sh|build/default/apps/wildhold)([[:space:]]|$) ]]; then
      if ! [[ $line =~ ^(bash[[:space:]]+scripts/run\.sh|build/default/apps/wildhold)([[:space:]]|$) ]] ||
         [[ $line == *['&|;<>']* ]]; then
        failed+=("$where: a wildhold command stands alone on its line: $line")
        break
      fi
      smoke_form "$line"
      ran+="$ran_command "
    fi
    command=$(with_paths "$command")
    if [ "$action" = quick ]; then
      echo "   instead of: $line"
      echo "         ($reason)"
    fi
    echo "   run: $command"
    step_start=$(date +%s)
    if (cd "$scratch" && bash -eo pipefail -c "$command") >"$log" 2>&1 </dev/null; then
      echo "        ok, $(($(date +%s) - step_start)) s"
    else
      status=$?
      tail -n 40 "$log" | sed 's/^/        | /'
      failed+=("$where: '$line' failed with status $status")
      break
    fi
  done <<<"${block_text[$i]}"
done

for needed in render playback grow plants sky sky-gpu; do
  [[ $ran == *" $needed "* ]] ||
    failed+=("no example runs wildhold ${needed/sky-gpu/sky --engine gpu}: .ci/run takes the smoke run of every command from the examples")
done

echo "readme_examples: $(($(date +%s) - started)) s"
if ((${#failed[@]})); then
  printf 'readme_examples: %s\n' "${failed[@]}" >&2
  exit 1
fi
