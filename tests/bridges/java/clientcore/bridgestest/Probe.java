package clientcore.bridgestest;

/** Static helpers that show what a text or a call looks like on the Java side. */
public final class Probe {
    public static Probe instance = new Probe();
    public static Probe none = null;

    private Probe() {}

    public static String echo(String text) {
        return text;
    }

    /** The UTF-16 code units of the text in hexadecimal, or "null". */
    public static String units(String text) {
        if (text == null) {
            return "null";
        }
        StringBuilder out = new StringBuilder();
        for (int i = 0; i < text.length(); ++i) {
            if (i > 0) {
                out.append(' ');
            }
            out.append(Integer.toHexString(text.charAt(i)).toUpperCase());
        }
        return out.toString();
    }

    /** The text made of these UTF-16 code units in hexadecimal ("" gives the empty text). */
    public static String fromUnits(String hex) {
        StringBuilder out = new StringBuilder();
        for (String unit : hex.trim().split(" ")) {
            if (!unit.isEmpty()) {
                out.append((char) Integer.parseInt(unit, 16));
            }
        }
        return out.toString();
    }

    public static boolean isNull(String text) {
        return text == null;
    }

    public static void fail(String message) {
        throw new IllegalArgumentException(message);
    }

    public static void failWithoutMessage() {
        throw new UnsupportedOperationException();
    }

    /** Takes an int: a String call of this name does not match its signature. */
    public static String takesInt(int value) {
        return Integer.toString(value);
    }

    public static String threadName() {
        return Thread.currentThread().getName();
    }

    public String name() {
        return "probe";
    }
}
