"""How the benchmarks print a figure measured over several runs."""
import sys


def report(name, describe, values, unit="ratio"):
    """The runs and their range on the line above the figure: the median of ratios and counts, the
    largest of memory peaks."""
    values = sorted(values)
    middle = len(values) // 2
    if unit == "MB":
        figure, form = values[-1], "%d"
    else:
        figure = values[middle] if len(values) % 2 else (values[middle - 1] + values[middle]) / 2
        # Counts (commands, logins) as the whole numbers they are.
        form = "%.2f" if unit == "ratio" else "%g"
    print("# %s; %d runs: %s (range %s to %s)" % (describe, len(values), ", ".join(form % v for v in values),
                                                  form % values[0], form % values[-1]))
    print(("bench %s " + form + " %s") % (name, figure, unit))
    sys.stdout.flush()
