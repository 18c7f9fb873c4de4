# bash completion for isoferry.
#
# add and remove read their words by position (isoferry add -distro NAME
# -relver VERSION), so each position is offered only what the program accepts
# there; follow, status and check read their flags in any order. The distribution
# words come from "isoferry list" at completion time, from the same isoferry
# that is being completed. The first word may also be help, -h, --help or
# --version, after which nothing is read.

# Prints the distribution words of `isoferry list`, one a line.
_isoferry_distros() {
  local program=$1 line
  [[ $program == "~/"* ]] && program=$HOME/${program#"~/"}
  type -P -- "$program" >/dev/null || program=isoferry
  while IFS= read -r line; do
    [[ $line == "* "* ]] && printf '%s\n' "${line#"* "}"
  done < <(command "$program" list 2>/dev/null)
}

# Prints what follow, status or check (`sub`) accepts in place of `cur`,
# given the words between the sub-command and it. The flags come in any
# order, a string flag's value as the next word (or after "="), up to the
# first word that is not a flag: offered are the flags not given yet (-h only
# as the first); after -distro the distribution words, for follow and check
# also all, or after a comma the words not yet in the list; and nothing after
# -relver or past the flags.
_isoferry_flags() {
  local program=$1 sub=$2 cur=$3 word name given=" " value="" head="" flags strings
  shift 3
  case $sub in
    follow) flags="distro relver n now" strings=" distro relver " ;;
    status | check) flags="distro json" strings=" distro " ;;
    *) return 0 ;;
  esac
  for word; do
    if [[ -n $value ]]; then
      value=""
    elif [[ $word == -?* && $word != -- ]]; then
      name=${word#-}
      name=${name#-}
      [[ $strings == *" $name "* ]] && value=$name
      given+="${name%%=*} "
    else
      return 0
    fi
  done
  case $value in
    distro)
      if [[ $sub == status ]]; then
        # One distribution: no list, no all.
        [[ $cur == *,* ]] || _isoferry_distros "$program"
        return 0
      fi
      [[ $cur == *,* ]] && head=${cur%,*},
      while IFS= read -r word; do
        [[ ,$head == *",$word,"* ]] || printf '%s\n' "$head$word"
      done < <(_isoferry_distros "$program")
      [[ -z $head ]] && printf '%s\n' all
      ;;
    relver) ;;
    *)
      for word in $flags; do
        [[ $given == *" $word "* ]] || printf -- '-%s\n' "$word"
      done
      [[ $given == " " ]] && printf -- '-h\n'
      ;;
  esac
  return 0
}

_isoferry() {
  local cur=${COMP_WORDS[COMP_CWORD]} sub=${COMP_WORDS[1]} flag=${COMP_WORDS[2]}
  local -a candidates=()
  [[ $sub == add || $sub == remove ]] || sub=""
  [[ $flag == -distro || $flag == --distro ]] || flag=""
  if ((COMP_CWORD == 1)); then
    candidates=(add remove follow status check list help -h --help --version)
  elif [[ ${COMP_WORDS[1]} == follow || ${COMP_WORDS[1]} == status ||
    ${COMP_WORDS[1]} == check ]]; then
    mapfile -t candidates < <(_isoferry_flags "${COMP_WORDS[0]}" "${COMP_WORDS[1]}" "$cur" \
      "${COMP_WORDS[@]:2:COMP_CWORD-2}")
  elif [[ -n $sub ]] && ((COMP_CWORD == 2)); then
    candidates=(-distro -h)
  elif [[ -n $sub && -n $flag ]] && ((COMP_CWORD == 3)); then
    mapfile -t candidates < <(_isoferry_distros "${COMP_WORDS[0]}")
  elif [[ -n $sub && -n $flag ]] && ((COMP_CWORD == 4)); then
    candidates=(-relver)
  fi
  COMPREPLY=()
  local word
  for word in "${candidates[@]}"; do
    [[ $word == "$cur"* ]] && COMPREPLY+=("$word")
  done
  return 0
}

complete -F _isoferry isoferry
