# What the tmux tests share, sourced by them: the pane "run" of the tmux server $socket, read
# into $screen, and the failure that shows it.

screen=""

fail() {
    echo "FAIL: $1"
    echo "---- screen ----"
    echo "$screen"
    exit 1
}

# Waits until the pane shows text matching the extended regex; the screen is in $screen.
wait_for() {
    for _ in $(seq 1 2000); do  # up to 40 s: the sanitizer build is slow on a busy machine
        screen=$(tmux -L "$socket" capture-pane -p -t run)
        grep -Eq -- "$1" <<<"$screen" && return 0
        sleep 0.02
    done
    return 1
}
