# bash completion for isoferry.
#
# The program reads its words by position (isoferry add -distro NAME -relver
# VERSION), so each position is offered only what the program accepts there.
# The distribution words come from "isoferry list" at completion time, from
# the same isoferry that is being completed.

# Prints the distribution words of `isoferry list`, one a line.
_isoferry_distros() {
  local program=$1 line
  [[ $program == "~/"* ]] && program=$HOME/${program#"~/"}
  type -P -- "$program" >/dev/null || program=isoferry
  while IFS= read -r line; do
    [[ $line == "* "* ]] && printf '%s\n' "${line#"* "}"
  done < <(command "$program" list 2>/dev/null)
}

_isoferry() {
  local cur=${COMP_WORDS[COMP_CWORD]} sub=${COMP_WORDS[1]} flag=${COMP_WORDS[2]}
  local -a candidates=()
  [[ $sub == add || $sub == remove ]] || sub=""
  [[ $flag == -distro || $flag == --distro ]] || flag=""
  if ((COMP_CWORD == 1)); then
    candidates=(add remove list)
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
