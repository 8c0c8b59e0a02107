function label = condition_label(display, masked)
% The condition in the experiment's words: "whole report, 6 targets,
% masked" or "partial report, 2 targets + 4 distractors, unmasked".
targets = sum(display == 'T');
distractors = sum(display == 'D');
if distractors == 0
    label = sprintf('whole report, %s', plural(targets, 'target'));
else
    label = sprintf('partial report, %s + %s', plural(targets, 'target'), ...
                    plural(distractors, 'distractor'));
end
if masked
    label = [label ', masked'];
else
    label = [label ', unmasked'];
end
end

function text = plural(count, noun)
if count == 1
    text = sprintf('1 %s', noun);
else
    text = sprintf('%d %ss', count, noun);
end
end
