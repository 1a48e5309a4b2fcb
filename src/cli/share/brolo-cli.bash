# bash completion for brolo-cli

_brolo_cli() {
    local cur prev words cword
    _init_completion 2>/dev/null || {
        cur=${COMP_WORDS[COMP_CWORD]}
        prev=${COMP_WORDS[COMP_CWORD-1]}
        words=("${COMP_WORDS[@]}")
        cword=$COMP_CWORD
    }
    # The word comes as typed: "my\ f" or "'my f" is the name "my f".
    cur=${cur#[\"\']}
    cur=${cur//\\/}
    local languages="aleman castellano catalan ingles euskera frances gallego italiano portugues de es ca en eu fr gl it pt"

    # The command is the first word that is not an option or the value of --lang.
    local command="" i
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in
            --lang) ((i++)) ;;
            -*) ;;
            *) command=${words[i]}; break ;;
        esac
    done

    case $prev in
        --lang)
            COMPREPLY=($(compgen -W "$languages" -- "$cur"))
            return ;;
        -s|--size)
            COMPREPLY=($(compgen -W "100K 1M 10M 100M 650M 700M 1G 4G" -- "$cur"))
            return ;;
        -n|--parts|--name)
            return ;;
        -r|--recovery)
            COMPREPLY=($(compgen -W "1 2 3 5 10" -- "$cur"))
            return ;;
        -o|--out)
            mapfile -t COMPREPLY < <(compgen -d -- "$cur")
            [[ $command == join ]] && COMPREPLY+=($(compgen -W "-" -- "$cur"))
            return ;;
    esac

    local options
    case $command in
        split) options="-s --size -n --parts -o --out --name --no-crc --delete-source -r --recovery --json -q --quiet --silent --lang -h --help" ;;
        join) options="-o --out --stdout -f --force --no-crc-check --delete-parts --resume --name --json -q --quiet --silent --lang -h --help" ;;
        info) options="--json --lang -h --help" ;;
        verify) options="--json -q --quiet --silent --lang -h --help" ;;
        repair) options="--json -q --quiet --silent --lang -h --help" ;;
        protect) options="-r --recovery --json -q --quiet --silent --lang -h --help" ;;
        help)
            COMPREPLY=($(compgen -W "split join info verify repair protect" -- "$cur"))
            return ;;
        "")
            if [[ $cur == -* ]]; then
                COMPREPLY=($(compgen -W "--lang -q --quiet --silent --json -V --version -h --help" -- "$cur"))
            else
                COMPREPLY=($(compgen -W "split join info verify repair protect help" -- "$cur"))
            fi
            return ;;
    esac

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
    elif [[ $command == split ]]; then
        # One name a line: a name with blanks stays one name.
        mapfile -t COMPREPLY < <(compgen -f -- "$cur")
    else
        # A set is named by its first part.
        mapfile -t COMPREPLY < <(compgen -d -- "$cur"; compgen -f -X '!*.0' -- "$cur")
    fi
}
complete -o filenames -F _brolo_cli brolo-cli
