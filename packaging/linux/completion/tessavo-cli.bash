# SPDX-License-Identifier: MIT
# bash completion for tessavo-cli: the commands, their options, .dat files for FILE, records (and
# folders of them) for fleet, and the consoles that `tessavo-cli list` finds for --device.

_tessavo_cli_consoles() {
  # The consoles on the same bus the command line names (or the platform's), at most 3 s of looking.
  local -a where=()
  local i
  for ((i = 1; i < ${#COMP_WORDS[@]}; i++)); do
    case "${COMP_WORDS[i]}" in
      --bus) where=(--bus "${COMP_WORDS[i + 1]}") ;;
      --simulate) where=(--simulate) ;;
    esac
  done
  timeout 3 "${COMP_WORDS[0]}" list "${where[@]}" --json 2>/dev/null |
    sed -n 's/.*"path":"\([^"]*\)".*"console":true.*/\1/p'
}

_tessavo_cli() {
  local cur prev command i
  cur=${COMP_WORDS[COMP_CWORD]}
  prev=${COMP_WORDS[COMP_CWORD - 1]}
  command=""
  for ((i = 1; i < COMP_CWORD; i++)); do
    case "${COMP_WORDS[i]}" in
      update | check | list | fleet) command=${COMP_WORDS[i]}; break ;;
    esac
  done

  local sim="--sim-model --sim-error-at --sim-unplug-at --sim-repeat-at --sim-repeat-every --sim-text-at
    --sim-text --sim-text-times --sim-silent-at --sim-chatter-at --sim-talk-at --sim-identify-delay
    --sim-latency --sim-appear-delay --sim-consoles --sim-output-length"
  case "$prev" in
    --bus)
      COMPREPLY=($(compgen -d -- "$cur"))
      return
      ;;
    --device)
      COMPREPLY=($(compgen -W "$(_tessavo_cli_consoles)" -- "$cur"))
      return
      ;;
    --record)
      compopt -o filenames 2>/dev/null
      COMPREPLY=($(compgen -f -- "$cur"))
      return
      ;;
    --target)
      compopt -o filenames 2>/dev/null
      COMPREPLY=($(compgen -f -X '!*.[dD][aA][tT]' -- "$cur") $(compgen -d -- "$cur"))
      return
      ;;
    --answer-timeout | --report-timeout | --wait-timeout | --report-length | --sim-*)
      return
      ;;
  esac

  case "$command" in
    "")
      COMPREPLY=($(compgen -W "update check list fleet --help --version" -- "$cur"))
      ;;
    update)
      if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "--help --bus --simulate --answer-timeout --report-timeout --wait-timeout --device --record --all
          --keep-going --json --verbose --quiet $sim" -- "$cur"))
      else
        compopt -o filenames 2>/dev/null
        COMPREPLY=($(compgen -f -X '!*.[dD][aA][tT]' -- "$cur") $(compgen -d -- "$cur"))
      fi
      ;;
    check)
      if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "--help --report-length --json" -- "$cur"))
      else
        compopt -o filenames 2>/dev/null
        COMPREPLY=($(compgen -f -X '!*.[dD][aA][tT]' -- "$cur") $(compgen -d -- "$cur"))
      fi
      ;;
    list)
      COMPREPLY=($(compgen -W "--help --bus --simulate --json --identify $sim" -- "$cur"))
      ;;
    fleet)
      if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "--help --target --json --csv" -- "$cur"))
      else
        compopt -o filenames 2>/dev/null
        COMPREPLY=($(compgen -f -X '!*.jsonl' -- "$cur") $(compgen -d -- "$cur"))
      fi
      ;;
  esac
}

complete -F _tessavo_cli tessavo-cli
