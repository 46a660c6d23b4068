package clientcore.bridgestest;

/** Test stand-in for the host activity: records each call with the instance it reached. */
public class TestActivity {
    private final String name;

    public TestActivity(String name) {
        this.name = name;
    }

    public void Open() {
        Calls.add(name + ".Open()");
    }

    public void SetValue(String value) {
        Calls.add(name + ".SetValue(" + Calls.show(value) + ")");
    }

    public String CurrentValue() {
        Calls.add(name + ".CurrentValue()");
        return name + ":value \uD83D\uDE00";
    }

    public String NoValue() {
        Calls.add(name + ".NoValue()");
        return null;
    }

    public static void Broadcast(String strJson) {
        Calls.add("static Broadcast(" + Calls.show(strJson) + ")");
    }

    public byte[] Payload() {
        Calls.add(name + ".Payload()");
        return new byte[] {0, 1, 0x7F, (byte) 0x80, (byte) 0xFF, 0};
    }

    public byte[] NoPayload() {
        Calls.add(name + ".NoPayload()");
        return null;
    }

    public byte[] EmptyPayload() {
        Calls.add(name + ".EmptyPayload()");
        return new byte[0];
    }

    public boolean Check(String value) {
        Calls.add(name + ".Check(" + Calls.show(value) + ")");
        return "yes".equals(value);
    }

    public void Fail() {
        throw new UnsupportedOperationException();
    }
}
