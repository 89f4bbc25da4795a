// The settings page may be released while its window waits in the tray and
// loaded again when it is shown. What the page keeps of itself across that
// lives in its address's fragment, which the host loads again: the open
// section. A fragment at start-up also says the page is coming back, so it
// takes the overlay switch from the host (which may have changed it meanwhile,
// by the hotkey) instead of imposing the stored one as a fresh start does.
import { isSectionId, type SectionId } from "./sections";

export interface Resume {
  // Whether the page ran before in this program run.
  resumed: boolean;
  section: SectionId;
}

export function readResume(hash: string): Resume {
  const id = hash.startsWith("#") ? hash.slice(1) : hash;
  if (isSectionId(id)) return { resumed: true, section: id };
  return { resumed: false, section: "global" };
}

export function resumeHash(section: SectionId): string {
  return `#${section}`;
}
