import { describe, expect, it } from "vitest";
import { readResume, resumeHash } from "./resume";
import { SECTIONS } from "./sections";

describe("resume", () => {
  it("comes back on every section it wrote", () => {
    for (const { id } of SECTIONS) {
      expect(readResume(resumeHash(id))).toEqual({ resumed: true, section: id });
    }
  });

  it.each(["", "#", "#Global", "#trails2", "#__proto__", "#constructor", "trails#"])(
    "a first start for the fragment %j",
    (hash) => {
      expect(readResume(hash)).toEqual({ resumed: false, section: "global" });
    },
  );
});
