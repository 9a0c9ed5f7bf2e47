# shellcheck shell=bash disable=SC2034
# An install list for the package check's own test. dunst needs a session bus, which several packages
# provide; apt installs one of them, and with it none of the font tools that another one's
# dependencies would bring. mkfontdir (xfonts-utils, which the real install list does bring, so it
# is installed wherever the tests run) is therefore outside this list; dunst and xdg-open are inside.
marovane_packages=(dunst)
marovane_programs=(dunst xdg-open mkfontdir)
