package com.QZ.framework;

import clientcore.bridgestest.Calls;

/** Test stand-in for the host's SDK manager: records each call and answers from its arguments. */
public final class SDKProxyManager {
    private static boolean initResult = true;

    private SDKProxyManager() {}

    public static boolean InitSDKProxy() {
        Calls.add("InitSDKProxy()");
        return initResult;
    }

    public static String GetSDKValue(String key) {
        Calls.add("GetSDKValue(" + Calls.show(key) + ")");
        return key == null ? null : "one:" + key;
    }

    public static String GetSDKValue(String key, String value) {
        Calls.add("GetSDKValue(" + Calls.show(key) + "," + Calls.show(value) + ")");
        return "two:" + key + "," + value;
    }

    public static void SetSDKValue(String key, String value) {
        Calls.add("SetSDKValue(" + Calls.show(key) + "," + Calls.show(value) + ")");
    }

    public static void SendToSDKProxy(String strJson) {
        Calls.add("SendToSDKProxy(" + Calls.show(strJson) + ")");
        if ("throw".equals(strJson)) {
            throw new IllegalStateException("host refused \u2603 \uD83D\uDE00");
        }
    }

    /** Test control: what InitSDKProxy answers from now on ("true" or "false"). */
    public static void setInitResult(String result) {
        initResult = Boolean.parseBoolean(result);
    }
}
