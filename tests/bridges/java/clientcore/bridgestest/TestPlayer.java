package clientcore.bridgestest;

/** Test stand-in for the engine's player class: holds the current activity in a static field. */
public final class TestPlayer {
    public static TestActivity testActivity = new TestActivity("first");

    /** Not public: the bridge reads public fields only. */
    static TestActivity hiddenActivity = new TestActivity("hidden");

    private TestPlayer() {}

    /** Test control: a new current activity of that name, or none for null. */
    public static void replaceActivity(String name) {
        testActivity = name == null ? null : new TestActivity(name);
    }
}
