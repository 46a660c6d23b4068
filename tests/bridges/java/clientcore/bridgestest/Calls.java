package clientcore.bridgestest;

import java.util.ArrayList;
import java.util.List;

/** What the test classes were called with, in call order, for the tests to take and check. */
public final class Calls {
    private static final List<String> calls = new ArrayList<>();

    private Calls() {}

    public static synchronized void add(String call) {
        calls.add(call);
    }

    /** The calls since the last take, one a line; the record starts empty again. */
    public static synchronized String take() {
        String all = String.join("\n", calls);
        calls.clear();
        return all;
    }

    /** An argument as the record shows it: null, or the text in angle brackets. */
    public static String show(String argument) {
        return argument == null ? "null" : "<" + argument + ">";
    }
}
