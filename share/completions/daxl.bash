# bash completion for daxl
_daxl() {
  local cur prev words cword
  local split
  # -s splits "--asset=FILE" into the option and the value being completed.
  _init_completion -s || return
  local commands="verify verify-url verify-batch inspect id self-test"
  if [[ $cword -eq 1 ]]; then
    COMPREPLY=($(compgen -W "$commands -h --help --version" -- "$cur"))
    return
  fi
  case $prev in
    --asset|--key|--cacert|--trust) _filedir; return ;;
    --type) COMPREPLY=($(compgen -W "dataset model agent document pipeline benchmark" -- "$cur")); return ;;
    --asset-id|--sha256|--jobs|--first-line|--retries|--host-rate) return ;;
  esac
  $split && return
  local options
  case ${words[1]} in
    verify) options="--asset --key --json --no-progress -q --quiet --sha256 --trust -v --verbose -h --help" ;;
    verify-url) options="--asset --cacert --key --json --no-progress -q --quiet --retries --sha256 --trust -v --verbose -h --help" ;;
    verify-batch) options="--cacert --first-line --host-rate --json --jobs --key --no-progress -q --quiet --retries --trust --unordered -v --verbose -h --help" ;;
    inspect|self-test) options="-h --help" ;;
    id) options="--type --asset-id --sha256 -h --help" ;;
  esac
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "$options" -- "$cur"))
  elif [[ ${words[1]} == verify || ${words[1]} == verify-batch || ${words[1]} == inspect ]]; then
    _filedir
  fi
}
complete -F _daxl daxl
