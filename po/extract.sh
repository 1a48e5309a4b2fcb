#!/bin/sh
# Extracts brolo-cli's texts into the template: sh po/extract.sh XGETTEXT OUT.pot,
# run in src/cli. The keywords are the markers of catalogue.h and help_text.h:
# Tr, TrN, TrCount and Counted translate where they stand, N_ and H_ mark a text
# translated where it is used, H_ and Help a text of the help (commented
# "help": three languages may leave those English).
set -e
xgettext=$1
out=$2
"$xgettext" --language=C++ --from-code=UTF-8 --no-wrap --add-location=file --sort-by-file \
    --package-name=brolo-cli --msgid-bugs-address=maintainers@brolo.invalid \
    --keyword --keyword=Tr --keyword=TrN:1,2 --keyword=TrCount:1,2 --keyword=Counted:2,3 --keyword=N_ \
    --keyword='H_:1,"help"' --keyword='Help:1,"help"' \
    --output="$out" ./*.cpp
